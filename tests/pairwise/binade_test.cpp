#include "func/pairwise/binade.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;

namespace {

double chain_step(double s, double x, double y) {
  return static_cast<double>(s + static_cast<long double>(x) * y);
}

// One step by the binade form, or the chain's step where it leaves it.
std::optional<double> binade_step(double s, double x, double y) {
  std::optional<binade> b = binade_of(s);
  if (!b) return std::nullopt;
  if (!step_in_binade(*b, grid_units(*b, static_cast<long double>(x) * y))) return std::nullopt;
  return value_of(*b);
}

}  // namespace

TEST(PairwiseBinade, OneStepIsTheChainsStepWhereItStaysInTheBinade) {
  const struct {
    const char* name;
    double s;
    double x;
    double y;
    bool stays;
  } cases[] = {
      {"a plain step", 1.5, 0.25, 1.0, true},
      {"a product far below the grid", 1.0, 0x1p-80, 1.0, true},
      // 1 + 2^-52 - 1.3 * 2^-52 is 1 - 0.3 * 2^-52: T is just below 2^63 and
      // the new m would be 2^52, but the chain gives 1 - 2^-53.
      {"T below 2^63 with a new m of 2^52", 1 + 0x1p-52, -1.3, 0x1p-52, false},
      {"up to the next power of two", 2 - 0x1p-52, 1.0, 0x1p-52, false},
      // An exact tie at 64 bits: 1 + 2^-52 + 2^-53 goes to the even 1 + 2^-51.
      {"a tie to the even m above", 1 + 0x1p-52, 1.0, 0x1p-53, true},
      {"a tie to the even m below", 1 + 0x1p-51 + 0x1p-52, 1.0, -0x1p-53, true},
      // 2^-53 - 2^-66 is rounded to 2^-53 in 80 bits next to 1: a tie
      // made by the first rounding, which the product alone decides.
      {"a tie made by the 80-bit rounding", 1 + 0x1p-52, 1.0, 0x1p-53 - 0x1p-66, true},
      {"a negative sum", -3.0, 1.0, -0x1p-51, true},
      {"a sign change", 1.0, -2.0, 1.0, false},
      {"largest binade up to infinity", std::numeric_limits<double>::max(), 1.0, 0x1p970, false},
      {"smallest normal binade down into subnormals", 0x1p-1022, -1.0, 0x1p-1070, false},
      {"an infinite product", 1.0, HUGE_VAL, 1.0, false},
      {"a NaN product", 1.0, std::nan(""), 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> fast = binade_step(c.s, c.x, c.y);
    ASSERT_EQ(fast.has_value(), c.stays);
    if (fast) {
      EXPECT_TRUE(same_bits(*fast, chain_step(c.s, c.x, c.y)));
    }
  }
  // The corrected range test is needed: the example leaves the binade.
  EXPECT_TRUE(same_bits(chain_step(1 + 0x1p-52, -1.3, 0x1p-52), 1 - 0x1p-53));
}

TEST(PairwiseBinade, StepsEqualTheChainOnRandomSumsAndProducts) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<int> shift(-70, 2);
  int stayed = 0;
  for (int k = 0; k < 200000; ++k) {
    const double s = std::ldexp(1 + static_cast<double>(bits(rng) >> 12) * 0x1p-52, k % 40 - 20) *
                     (k % 3 == 0 ? -1 : 1);
    // Products around the sum's last bits, now and then exactly on a half.
    double y =
        std::ldexp(static_cast<double>(bits(rng) >> 11) * 0x1p-53, shift(rng)) * std::fabs(s);
    if (k % 5 == 0) {
      y = std::ldexp(static_cast<double>(static_cast<int>(bits(rng) % 64) - 32) + 0.5,
                     std::ilogb(s) - 52);
    }
    const double x = (k % 2 == 0 ? 1.0 : -1.0) * (k % 7 == 0 ? 3.0 : 1.0);
    const std::optional<double> fast = binade_step(s, x, y);
    if (!fast) continue;
    ++stayed;
    ASSERT_TRUE(same_bits(*fast, chain_step(s, x, y)))
        << show(s) << " + " << show(x) << " * " << show(y);
  }
  EXPECT_GT(stayed, 150000);
}
