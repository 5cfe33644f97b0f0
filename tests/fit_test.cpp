#include "func/fit.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/grid.h"
#include "func/pairwise/pairwise.h"
#include "platform/cpu_features.h"
#include "test_util.h"

using namespace tabfunc;

TEST(Fit, FindsTheLeastSquaresLineOnTheTablesGrid) {
  const struct {
    const char* name;
    func t;
    const char* expected;
  } cases[] = {
      {"a line is its own fit", loaded(from(1, {3, 5, 7, 9})), "1 3\n2 5\n3 7\n4 9\n"},
      {"squares: slope 5, intercept -5", loaded(from(1, {1, 4, 9, 16})), "1 0\n2 5\n3 10\n4 15\n"},
      {"the grid of a loaded table's dx, 2/3", loaded({{0, 0}, {0.5, 1}, {1, 2}}),
       "0 0\n0.666667 1.33333\n"},
      {"a negative slope", loaded(from(-2, {4, 2, 0, -2, -4})), "-2 4\n-1 2\n0 0\n1 -2\n2 -4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.t.Approxy();
    ASSERT_TRUE(r.ok()) << r.why();
    EXPECT_EQ(text_of(r->line), c.expected);
    EXPECT_EQ(r->remark, "");
  }
  // The ordinate at 2/3 is exactly twice its abscissa.
  const auto r = loaded({{0, 0}, {0.5, 1}, {1, 2}}).Approxy();
  EXPECT_TRUE(same_bits(r->line.get_mas()[1].y, 2 * r->line.get_mas()[1].x));
}

TEST(Fit, LineThroughOneAbscissaIsNotANumber) {
  for (const func& t : {loaded({{2, 7}}), loaded({{2, 1}, {2, 5}, {2, 3}})}) {
    const auto r = t.Approxy();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(text_of(r->line), "2 nan\n");
    EXPECT_EQ(r->remark, "the slope's denominator is zero: the line is undefined");
  }
}

TEST(Fit, RefusesAnEmptyTableOrAGridWithoutCount) {
  EXPECT_EQ(func().Approxy().why(), "the table holds no points");
  const auto r = func(0, 1, 0, from(0, {1, 2})).Approxy();
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.why(), "its range and step give no grid");
}

namespace {

table_points random_points(std::mt19937_64& rng, int n, double scale, bool whole) {
  std::uniform_real_distribution<double> value(-scale, scale);
  table_points pts;
  for (int i = 0; i < n; ++i) {
    double x = value(rng);
    double y = value(rng);
    if (whole) {
      x = static_cast<double>(static_cast<std::int64_t>(x));
      y = static_cast<double>(static_cast<std::int64_t>(y));
    }
    pts.push_back({x, y});
  }
  return pts;
}

}  // namespace

TEST(Fit, LinearPathEqualsThePairwiseChainWhereverItIsTaken) {
  std::mt19937_64 rng(20261222);
  int taken = 0;
  const struct {
    const char* name;
    double scale;
    bool whole;
    bool always_taken;
  } kinds[] = {
      {"small whole numbers", 1000, true, true},
      {"whole numbers near the 2^53 bound", 3e6, true, false},
      {"fractions", 100, false, false},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int round = 0; round < 200; ++round) {
      table_points pts = random_points(rng, 1 + round % 60, kind.scale, kind.whole);
      if (round % 7 == 0) pts[0].y = -0.0;
      const std::optional<double> exact = pairwise::exact_sum(pts);
      if (kind.always_taken) {
        ASSERT_TRUE(exact);
      }
      if (!exact) continue;
      ++taken;
      ASSERT_TRUE(same_bits(*exact, pairwise::chain_sum(pts)));
    }
  }
  EXPECT_GT(taken, 200);
}

TEST(Fit, LinearPathStepsAsideWhereTheChainRounds) {
  const struct {
    const char* name;
    table_points pts;
    bool taken;
  } cases[] = {
      {"halves and quarters", {{0.5, 0.25}, {1.5, -2.75}, {3, 8}}, true},
      {"all ordinates zero", {{3, 0}, {-5, -0.0}}, true},
      {"a zero sum times a negative one is +0, as in the chain", {{-1, -2}, {1, -3}}, true},
      {"tenths are not short binary fractions", {{0.1, 1}, {0.2, 2}}, false},
      {"products beyond 2^53", {{100000001, 100000003}, {200000001, 300000007}}, false},
      {"large but round numbers stay exact", {{1e8, 1e8}, {2e8, 3e8}}, true},
      {"an infinite ordinate", {{1, HUGE_VAL}}, false},
      {"a NaN abscissa", {{std::nan(""), 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> exact = pairwise::exact_sum(c.pts);
    EXPECT_EQ(exact.has_value(), c.taken);
    EXPECT_TRUE(same_bits(pairwise::product_sum(c.pts, {}).value(), pairwise::chain_sum(c.pts)));
  }
}

TEST(Fit, WritesTheLineThatItsRoundingRulesDefine) {
  // Decimal data whose line changes in the last bits if the running sums
  // were kept in the 80-bit format, if the slope were used unrounded, or if
  // each product were rounded to double before its addition.
  const struct {
    const char* name;
    table_points pts;
    std::vector<double> ys;
  } cases[] = {
      {"three tenths apart",
       {{1.0, -76.51}, {1.3, -71.74}, {1.6, 66.50}},
       {-0x1.8b051eb851eb4p+6, 0x1.c5d70a3d70a2p+4}},
      {"four tenths apart",
       {{1.6, 43.58}, {2.0, 19.24}, {2.4, -38.29}, {2.8, -39.20}},
       {0x1.51b439581063bp+5, 0x1.3f3b645a1cef4p-3, -0x1.4f35c28f5c2a2p+5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = loaded(c.pts).Approxy();
    ASSERT_TRUE(succeeded(r));
    ASSERT_EQ(r->line.get_n(), static_cast<int>(c.ys.size()));
    for (std::size_t i = 0; i < c.ys.size(); ++i) {
      EXPECT_TRUE(same_bits(r->line.get_mas()[i].y, c.ys[i])) << "ordinate " << i;
    }
  }
}

namespace {

// Abscissae first, first + step, ... (n of them) with ordinates 0, 2, 4, ...:
// a line of slope 2 / step through 0 at the first abscissa.
func ramp(double first, double step, int n) {
  table_points pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    pts[static_cast<std::size_t>(i)] = {grid_x(first, step, i), 2.0 * i};
  }
  return loaded(std::move(pts));
}

// The sum of t with itself, as choice 3 makes it with t loaded as both tables.
func doubled(const func& t) { return (t + t).value(); }

}  // namespace

TEST(Fit, SaysWhenCancellationInTheDenominatorLeavesTooFewDigits) {
  const struct {
    const char* name;
    func t;
    bool note;
  } cases[] = {
      // Whole numbers: sum x*x is exact below 2^53, and so is the line.
      {"9e6 + i, sums exact", ramp(9e6, 1, 100), false},
      {"1e7 + i, sum x*x beyond 2^53: -0.00713 instead of 0", ramp(1e7, 1, 100), true},
      {"1e8 + i: 0.419 instead of 0", ramp(1e8, 1, 100), true},
      {"1.7e9 + i, seconds of a clock: 30.57 instead of 0", ramp(1.7e9, 1, 100), true},
      // Decimals: the sums round at every step.
      {"123456.789 + i, off by 3e-8 of the range", ramp(123456.789, 1, 100), false},
      {"1234567.891 + i, off by 3e-6 of the range", ramp(1234567.891, 1, 100), true},
      {"1e4 + 0.1 i, off by 1e-9", ramp(1e4, 0.1, 100), false},
      {"1e4 + 0.01 i, off by 2e-7", ramp(1e4, 0.01, 100), true},
      {"3000 + 0.005 i, 200 points", ramp(3000, 0.005, 200), true},
      {"3000 + 0.005 i to 3001 added to itself: 101 points", doubled(ramp(3000, 0.005, 201)), true},
      // Well-conditioned tables never get it.
      {"0 to 1e6", ramp(0, 1000, 1001), false},
      {"2000 to 2025", ramp(2000, 1, 26), false},
      {"0 to 100 at 0.1", ramp(0, 0.1, 1001), false},
      {"halves far from zero, exact", ramp(1000.5, 1, 100), false},
      // No spread at all: the denominator is a rounding residue of 0.1^2.
      {"a single point off the binary grid", loaded({{0.1, 5}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.t.Approxy();
    ASSERT_TRUE(succeeded(r));
    EXPECT_EQ(r->remark, c.note ? line_fit::unreliable : "");
  }
}

TEST(Fit, TheNoteLeavesTheLineAsItWas) {
  // The ordinates of the clock example at its two ends, as the fit gives them
  // with or without the note.
  const auto r = ramp(1.7e9, 1, 100).Approxy();
  ASSERT_TRUE(succeeded(r));
  EXPECT_TRUE(same_bits(r->line.get_mas().front().y, 0x1.e915d5ca7p+4));
  EXPECT_TRUE(same_bits(r->line.get_mas().back().y, 0x1.4edd454aeap+7));
  const auto s = ramp(1e7, 1, 100).Approxy();
  ASSERT_TRUE(succeeded(s));
  EXPECT_TRUE(same_bits(s->line.get_mas().front().y, -0x1.d3388ad2p-8));
}

namespace {

// n points at 0, 1, 2, ... with decimal ordinates in [-1000, 1000): data that
// only the pairwise sum's fast path takes in reasonable time.
func decimal_ramp(int n) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  std::uniform_int_distribution<std::int64_t> digits(-100000000, 99999999);
  table_points pts(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < pts.size(); ++i) {
    pts[i] = {static_cast<double>(i), static_cast<double>(digits(rng)) / 100000};
  }
  return loaded(std::move(pts));
}

}  // namespace

TEST(Fit, SumsThePairsByTheFastPathToTheLastReport) {
  const func t = decimal_ramp(500);
  const std::uint64_t total = std::uint64_t{500} * 500;
  pairwise::counts c;
  std::vector<std::uint64_t> reports;
  const auto r = t.Approxy(
      [&](std::uint64_t done, std::uint64_t of) {
        EXPECT_EQ(of, total);
        reports.push_back(done);
      },
      nullptr, &c);
  ASSERT_TRUE(succeeded(r));
  EXPECT_EQ(c.pairs, total);
  if (platform::has_avx2_fma()) {
    // Measured: 90.7 % by the vector kernels, 4.0 % one at a time, 5.3 % as
    // the chain.
    EXPECT_GE(c.pairs - c.scalar_pairs - c.chain_pairs, total / 100 * 85);
  }
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), 0u);
  EXPECT_EQ(reports.back(), total);
}

TEST(Fit, IsRefusedWhenStoppedAndFitsAgainAfterwards) {
  const func t = decimal_ramp(500);
  // A snapshot, compared after the refusal: the fit only reads its table.
  const func before = t;  // NOLINT(performance-unnecessary-copy-initialization)
  const auto expected = t.Approxy();
  ASSERT_TRUE(succeeded(expected));
  std::atomic<bool> stop{false};
  const auto r = t.Approxy([&](std::uint64_t, std::uint64_t) { stop = true; }, &stop);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.why(), cancelled_reason);
  EXPECT_TRUE(r.cancelled());
  EXPECT_EQ(t, before);
  stop = false;
  const auto again = t.Approxy({}, &stop);
  ASSERT_TRUE(succeeded(again));
  EXPECT_EQ(text_of(again->line), text_of(expected->line));
}

TEST(Fit, RoundsEachSumOnceFromThe80BitFormat) {
  // For each sum of the normal equations a table where that sum, done in
  // double alone (its product and its addition each rounded to double),
  // differs from the 80-bit result rounded to double, and so does the line.
  // Halfway cases: 1 + 2^-53 + 2^-105 rounds up in double, but to the tie
  // 1 + 2^-53 in the 80-bit format and from there to the even 1.
  const struct {
    const char* name;
    func t;
    std::vector<double> ys;
  } cases[] = {
      {"sum x*y",
       loaded({{-85.115, 270.46}, {-84.815, 112.36}, {-84.515, -556.73}}),
       {0x1.639ffffff4673p+8, -0x1.7ba7ae1471d5dp+8}},
      {"sum x*x",
       loaded({{-21.495, -203.26}, {-21.195, 193.98}, {-21.295, -258.79}, {-21.195, -433.47}}),
       {-0x1.ce1f92c5f9522p+7}},
      {"sum x, a halfway case",
       func(0, 1, 1, {{1, 3}, {0x1.0000000000001p-53, 5}}),
       {0x1.4p+2, 0x1.8000000000002p+1}},
      {"sum y and the pairwise sum, a halfway case",
       func(0, 1, 1, {{0, 1}, {1, 0x1.0000000000001p-53}}),
       {0x1.fffffffffffffp-1, 0x1p-53}},
      {"the pairwise sum",
       loaded({{-99.878, -537.92}, {-99.678, 152.86}}),
       {-0x1.0cf5c28f0d17dp+9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.t.Approxy();
    ASSERT_TRUE(succeeded(r));
    ASSERT_EQ(r->line.get_n(), static_cast<int>(c.ys.size()));
    for (std::size_t i = 0; i < c.ys.size(); ++i) {
      EXPECT_TRUE(same_bits(r->line.get_mas()[i].y, c.ys[i])) << "ordinate " << i;
    }
  }
}
