#include "func/pairwise/kernel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/pairwise/pairwise.h"
#include "pairwise_tables.h"
#include "platform/cpu_features.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;
using namespace tabfunc::pairwise_test;

TEST(PairwiseFast, TakesMostPairsOfDecimalTablesInTheVectorKernels) {
  if (!platform::has_avx2_fma()) {
    GTEST_SKIP() << "no AVX2 and FMA here: the plain kernel takes products below 2^40 only, "
                    "which the sums of these tables exceed";
  }
  const std::vector<point> pts = decimal_table(600);
  counts c;
  options o;
  o.counts_out = &c;
  ASSERT_TRUE(same_bits(fast_of(pts, o), chain_sum(pts)));
  EXPECT_EQ(c.pairs, 600u * 600u);
  // Measured: 93.4 % by the kernels, 4.2 % one at a time, 2.4 % as the chain.
  EXPECT_GE(c.pairs - c.scalar_pairs - c.chain_pairs, c.pairs / 100 * 90);
  EXPECT_LE(c.chain_pairs, c.pairs / 100 * 5);
}

// Each kernel keeps every offset on the way within the limits: a chunk of
// products of 1 from 0 ends a whole chunk of units up, so it is taken under
// a limit at that end and not under one half a unit below (where the AVX2
// scan goes on by vectors of four, as far as they fit).
TEST(PairwiseKernel, KeepsEveryOffsetOnTheWayWithinTheLimits) {
  const std::vector<double> y(chunk_pairs, 1.0);
  const auto chunk_end = static_cast<double>(chunk_pairs);
  const struct {
    const char* name;
    chunk_kernel scan;
    bool usable;
  } kernels[] = {{"plain", scan_chunks_plain, true},
                 {"avx2", scan_chunks_avx2, platform::has_avx2_fma()}};
  for (const auto& kernel : kernels) {
    if (!kernel.usable) continue;
    for (const double high : {chunk_end, chunk_end - 0.5}) {
      SCOPED_TRACE(std::string(kernel.name) + ", limit " + std::to_string(high));
      const chunk_scan s = kernel.scan(y.data(), y.size(), 1, 1, 0, {-1000, high}, {0, 0});
      EXPECT_EQ(s.offset, static_cast<double>(s.pairs));
      // The offsets only grow: the last is the highest, within the bounds
      // passed and the limit.
      EXPECT_LE(s.offset, s.high);
      EXPECT_LE(s.high, high);
      if (high == chunk_end) {
        EXPECT_EQ(s.pairs, chunk_pairs);
      }
    }
  }
}
