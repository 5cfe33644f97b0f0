#include "func/pairwise/kernel.h"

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
