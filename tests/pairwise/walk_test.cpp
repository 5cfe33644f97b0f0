#include "func/pairwise/walk.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "func/pairwise/pairwise.h"
#include "pairwise_tables.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;
using namespace tabfunc::pairwise_test;

namespace {

constexpr double u = 0x1p-52;  // the last place of the binade [1, 2)

// A first row that climbs to exactly 1 in `steps` equal steps and then
// takes the steps `then`, in a chunk of the vector kernels of its own; the
// other rows are x = 0. Only the first row moves the sum.
std::vector<point> climb_to_one(int steps, std::vector<double> then) {
  const auto n = static_cast<std::size_t>(steps) + 2 * chunk_pairs;
  std::vector<point> pts(n, point{0, 0});
  pts[0].x = 1;
  for (int j = 0; j < steps; ++j) pts[static_cast<std::size_t>(j)].y = 1.0 / steps;
  for (std::size_t k = 0; k < then.size(); ++k)
    pts[static_cast<std::size_t>(steps) + k].y = then[k];
  return pts;
}

}  // namespace

TEST(PairwiseWalk, TakesNoLaneOrChunkThatEndsOnThePowerOfTwoBelow) {
  // From m = 2^52 (the sum exactly 1), +5u and then -5.3u: the increments
  // are +5 and -5, which would end on m = 2^52 again, but the 80-bit sum
  // 1 - 0.3u lies below 1 and the chain rounds it to 1 - u/2. A lane or a
  // chunk may only end above 2^52. Steps of 2^-6 keep the products within
  // the AVX2 kernel's bound (the plain kernel's needs steps of 2^-13, and
  // so many of them make the walk hand the row to the chain).
  const struct {
    const char* name;
    std::vector<point> pts;
    double chain;
  } cases[] = {
      {"64 steps to 1, then +5u -5.3u", climb_to_one(64, {5 * u, -5.3 * u}), 1 - u / 2},
      // Controls: the same steps that end one unit above, and below 1 anyway.
      {"64 steps to 1, then +5u -4.3u", climb_to_one(64, {5 * u, -4.3 * u}), 1 + u},
      {"64 steps to 1, then +5u -5.8u", climb_to_one(64, {5 * u, -5.8 * u}), 1 - u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(chain_sum(c.pts), c.chain));
    for (const bool avx2 : {false, true}) {
      options o;
      o.avx2 = avx2;
      EXPECT_TRUE(same_bits(fast_of(c.pts, o), c.chain)) << "avx2 " << avx2;
    }
  }
}
