#include "func/pairwise/pairwise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "func/pairwise/binade.h"
#include "platform/floating_point.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;

namespace {

double chain_step(double s, double x, double y) {
  return static_cast<double>(s + static_cast<long double>(x) * y);
}

// fast_sum where no stop is requested, which always gives a value.
double fast_of(std::span<const point> pts, const options& o) { return fast_sum(pts, o).value(); }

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

namespace {

// Tables of the kinds that stress the binade form: each gives n points.
using table_maker = std::vector<point> (*)(std::mt19937_64&, std::size_t);

std::int64_t uniform(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// 6 to 10 significant digits in [-1000, 1000).
double decimal(std::mt19937_64& rng) {
  static constexpr double tens[] = {1e3, 1e4, 1e5, 1e6, 1e7};
  const std::int64_t digits = uniform(rng, 6, 10);
  const double scale = tens[digits - 6];
  return static_cast<double>(uniform(rng, -1000 * static_cast<std::int64_t>(scale),
                                     1000 * static_cast<std::int64_t>(scale) - 1)) /
         scale;
}

std::vector<point> decimals(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) p = {decimal(rng), decimal(rng)};
  return pts;
}

// Ordinates in pairs v, -v with a small rest: the sum keeps coming back
// near zero, through binade after binade.
std::vector<point> cancelling(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i % 2 == 0 ? decimal(rng) : -pts[i - 1].x;
    pts[i].y = i % 2 == 0 ? decimal(rng) * 1e6 : -pts[i - 1].y + decimal(rng) * 1e-9;
  }
  return pts;
}

double wide(std::mt19937_64& rng) {
  return std::ldexp(1 + static_cast<double>(uniform(rng, 0, (std::int64_t{1} << 52) - 1)) * 0x1p-52,
                    static_cast<int>(uniform(rng, -1000, 1000))) *
         (uniform(rng, 0, 1) == 0 ? -1 : 1);
}

std::vector<point> wide_range(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) p = {wide(rng), wide(rng)};
  return pts;
}

std::vector<point> subnormals(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = uniform(rng, 0, 3) == 0 ? decimal(rng) : decimal(rng) * 1e-160;
    p.y = static_cast<double>(uniform(rng, -1000, 1000)) * 0x1p-1074 +
          (uniform(rng, 0, 2) == 0 ? decimal(rng) * 1e-150 : 0);
  }
  return pts;
}

std::vector<point> zeros(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = uniform(rng, 0, 3) == 0 ? decimal(rng) : (uniform(rng, 0, 1) == 0 ? 0.0 : -0.0);
    p.y = uniform(rng, 0, 2) == 0 ? decimal(rng) : (uniform(rng, 0, 1) == 0 ? 0.0 : -0.0);
  }
  return pts;
}

std::vector<point> repeated(std::mt19937_64& rng, std::size_t n) {
  const double values[] = {decimal(rng), decimal(rng), -decimal(rng)};
  std::vector<point> pts(n);
  for (point& p : pts) p = {values[uniform(rng, 0, 2)], values[uniform(rng, 0, 2)]};
  return pts;
}

// Products up to 2^52 whose sums pass 2^53: odd products are then ties.
std::vector<point> whole_numbers(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  const std::int64_t top = std::int64_t{1} << uniform(rng, 10, 26);
  for (point& p : pts) {
    p = {static_cast<double>(uniform(rng, -top, top)),
         static_cast<double>(uniform(rng, -top, top))};
  }
  return pts;
}

std::vector<point> overflowing(std::mt19937_64& rng, std::size_t n) {
  constexpr double specials[] = {HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::max(), 0x1p1000};
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = decimal(rng) * 1e150;
    p.y = uniform(rng, 0, 40) == 0 ? specials[uniform(rng, 0, 4)] : decimal(rng) * 1e152;
  }
  return pts;
}

// A first product near 2^52 and then products within 2^-13 of a half-unit:
// the 80-bit rounding makes them ties, which the vector margin must catch.
std::vector<point> near_ties(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  constexpr double xs[] = {1, -1, 2, 3};
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i == 0 ? 1 : xs[uniform(rng, 0, 3)];
    const auto k = static_cast<double>(uniform(rng, -1000, 1000));
    pts[i].y = i == 0 ? 0x1.4p52 : k + 0.5 - (uniform(rng, 0, 1) == 0 ? 0x1p-13 : -0x1p-13);
  }
  return pts;
}

// A sum that walks back and forth over 2^40 and 2^41 in steps of quarter
// units of 2^40's last place: the first product is 2^40, each later row
// adds or takes away 2^40 with its first, and its other products are small.
std::vector<point> binade_edges(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i % 2 == 0 && i > 0 ? -1.0 : 1.0;
    pts[i].y = i == 0 ? 0x1p40 : static_cast<double>(uniform(rng, -64, 64)) * 0x1p-14;
  }
  return pts;
}

const struct {
  const char* name;
  table_maker make;
} kinds[] = {
    {"decimals", decimals},
    {"cancelling", cancelling},
    {"1e-300 to 1e300", wide_range},
    {"subnormals", subnormals},
    {"zeros", zeros},
    {"repeated values", repeated},
    {"whole numbers", whole_numbers},
    {"overflow and non-finite", overflowing},
    {"ties", near_ties},
    {"binade edges", binade_edges},
};

// Small tables per kind; TABFUNC_PAIRWISE_TABLES=100000 (say) makes it a
// long sweep.
int small_tables() {
  const char* count = std::getenv("TABFUNC_PAIRWISE_TABLES");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 300;
}

}  // namespace

TEST(PairwiseFast, EqualsTheChainOnEveryKindOfTable) {
  std::mt19937_64 rng(20261222);
  std::uint64_t tables = 0;
  std::uint64_t pairs = 0;
  const int small = small_tables();
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    counts seen;
    for (int round = 0; round < small + 2; ++round) {
      const std::size_t n = round < small ? static_cast<std::size_t>(1 + uniform(rng, 0, 99))
                                          : (round == small ? 700 : 2100);
      const std::vector<point> pts = kind.make(rng, n);
      const double chain = chain_sum(pts);
      // One thread on either kernel, and threads with blocks of any size.
      counts c;
      options alone;
      alone.avx2 = round % 2 == 0;
      alone.counts_out = &c;
      const double fast = fast_of(pts, alone);
      seen.pairs += c.pairs;
      seen.scalar_pairs += c.scalar_pairs;
      seen.chain_pairs += c.chain_pairs;
      ASSERT_TRUE(same_bits(fast, chain)) << "n=" << n << " round " << round;
      options threaded;
      threaded.threads = 4;
      threaded.parallel_pairs = 0;
      threaded.avx2 = round % 3 != 0;
      threaded.block_pairs =
          round >= small ? 16384 : static_cast<std::size_t>(uniform(rng, 1, 300));
      ASSERT_TRUE(same_bits(fast_of(pts, threaded), chain))
          << "n=" << n << " round " << round << " blocks of " << threaded.block_pairs;
      ++tables;
      pairs += pts.size() * pts.size();
    }
    std::printf("  %-24s %10llu pairs: %6.3f%% one at a time, %6.3f%% as the chain\n", kind.name,
                static_cast<unsigned long long>(seen.pairs),
                100.0 * static_cast<double>(seen.scalar_pairs) / static_cast<double>(seen.pairs),
                100.0 * static_cast<double>(seen.chain_pairs) / static_cast<double>(seen.pairs));
  }
  std::printf("  %llu tables, %llu pairs, each summed three ways\n",
              static_cast<unsigned long long>(tables), static_cast<unsigned long long>(pairs));
}

namespace {

// Tables made by formula alone, so that every build makes the same ones.
template <class Point>
std::vector<point> table_of(int n, Point at) {
  std::vector<point> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts.push_back(at(i));
  return pts;
}
std::vector<point> ref_decimals() {
  return table_of(300, [](int i) {
    return point{static_cast<double>((i * 7919) % 200000 - 100000) / 100,
                 static_cast<double>((i * 104729L) % 2000000 - 1000000) / 1000};
  });
}
std::vector<point> ref_whole() {
  return table_of(257, [](int i) {
    return point{static_cast<double>((i * 7919) % (1 << 21) - (1 << 20)),
                 static_cast<double>((i * 104729) % (1 << 27) - (1 << 26))};
  });
}
std::vector<point> ref_near_ties() {
  return table_of(200, [](int i) {
    constexpr double xs[] = {1, -1, 2, 3};
    return point{
        i == 0 ? 1 : xs[i % 4],
        i == 0 ? 0x1.4p52 : (i * 37 % 2001 - 1000) + 0.5 + (i % 3 == 0 ? 0x1p-13 : -0x1p-13)};
  });
}
std::vector<point> ref_edges() {
  return table_of(150, [](int i) {
    return point{i == 0 ? 1.0 / 150 : (i * 7 % 3 == 0 ? -1.0 : 1.0),
                 i == 0 ? 0x1p40 : (i * 37 % 129 - 64) * 0x1p-14};
  });
}
std::vector<point> ref_wide() {
  return table_of(120, [](int i) {
    return point{std::ldexp(1 + i / 1024.0, (i * 37) % 900 - 450) * (i % 2 == 0 ? 1 : -1),
                 std::ldexp(1 + i / 512.0, (i * 53) % 900 - 450)};
  });
}
std::vector<point> ref_subnormal() {
  return table_of(100, [](int i) {
    return point{std::ldexp(1 + i / 256.0, -560 - i % 7),
                 std::ldexp((i % 5) - 2 + i / 1000.0, -500)};
  });
}

}  // namespace

TEST(PairwiseFast, ReferenceTablesGiveTheChainsPinnedResult) {
  // The chain's results, which differ from the product of the two sums
  // (given beside them) in the last bits: the order of the sum is the point.
  const struct {
    const char* name;
    std::vector<point> pts;
    double chain;
    double product_of_sums;
  } cases[] = {
      {"decimals", ref_decimals(), 0x1.9cc46be66672dp+22, 0x1.9cc46be666667p+22},
      {"whole numbers past 2^53, ties", ref_whole(), 0x1.b85aa8da95cbp+56, 0x1.b85aa8da95cp+56},
      {"products within 2^-13 of a half", ref_near_ties(), 0x1.387ffffffde3ap+60,
       0x1.387ffffffde26p+60},
      {"a sum walking over 2^40", ref_edges(), 0x1.980da740da72ep+45, 0x1.980da740da71dp+45},
      {"2^-450 to 2^450", ref_wide(), -0x1.630e4e2c78a5fp+843, -0x1.630e4e2c78a6p+843},
      {"subnormal sums", ref_subnormal(), 0x0.00000002b2f87p-1022, 0x0.00000002b2f93p-1022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(chain_sum(c.pts), c.chain));
    EXPECT_FALSE(exact_sum(c.pts));
    EXPECT_TRUE(same_bits(product_sum(c.pts, {}).value(), c.chain));
    long double sx = 0;
    long double sy = 0;
    for (const point& p : c.pts) {
      sx += p.x;
      sy += p.y;
    }
    EXPECT_TRUE(same_bits(static_cast<double>(sx * sy), c.product_of_sums));
    for (const bool avx2 : {false, true}) {
      for (const std::size_t block : {std::size_t{0}, std::size_t{97}, std::size_t{1000}}) {
        options o;
        o.threads = block == 0 ? 1 : 3;
        o.avx2 = avx2;
        o.block_pairs = block;
        o.parallel_pairs = 0;
        EXPECT_TRUE(same_bits(fast_of(c.pts, o), c.chain))
            << "avx2 " << avx2 << ", blocks of " << block;
      }
    }
  }
}

namespace {

// Runs `work` with the x87 control word and MXCSR given, and restores the
// program's own.
template <class Work>
void with_floating_point(std::uint16_t x87, std::uint32_t sse, Work work) {
  __asm__ volatile("fldcw %0" : : "m"(x87));
  _mm_setcsr(sse);
  work();
  platform::setup_floating_point();
}

}  // namespace

TEST(PairwiseFast, RunsTheChainUnderAnyOtherFloatingPointState) {
  const struct {
    const char* name;
    std::uint16_t x87;
    std::uint32_t sse;
  } states[] = {
      {"53-bit x87 precision", 0x027F, platform::sse_control_word},
      {"x87 rounding toward zero", 0x0F7F, platform::sse_control_word},
      {"SSE flush to zero and denormals as zero", platform::x87_control_word, 0x9FC0},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    for (const std::vector<point>& pts : {ref_decimals(), ref_near_ties(), ref_subnormal()}) {
      double chain = 0;
      double fast = 0;
      with_floating_point(state.x87, state.sse, [&] {
        chain = chain_sum(pts);
        fast = fast_of(pts, {});
      });
      EXPECT_TRUE(same_bits(fast, chain));
    }
  }
}
