#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "test_util.h"

using namespace tabfunc;

namespace {
// Uses EXPECT because the ASSERT macros return without a value and so need a void function; the
// result is therefore tested again before it is dereferenced.
std::string inter_text(const func& t, double k) {
  const auto r = t.Inter(k);
  EXPECT_TRUE(r.ok()) << r.why();
  return r.ok() ? text_of(*r) : "";
}
}  // namespace

// The range comes from a and b, not from the data, so a grid can reach past the data at either
// end. With data at 0, 0.75 and 1.5, the point 0.5 lies on the slope 4 and gives 2, while 2
// continues the last slope of -4 to -2. A hit on a repeated abscissa takes the first ordinate;
// beyond it the zero width gives 2 / 0 = inf, or 0 / 0 = nan for equal points.
TEST(Interpolation, CopiesHitsAndLiesOnTheEnclosingSegmentElsewhere) {
  const func doubling = loaded({{1, 2}, {2, 4}, {3, 8}});
  const struct {
    const char* name;
    func t;
    double k;
    const char* expected;
  } cases[] = {
      {"half steps", doubling, 0.5, "1 2\n1.5 3\n2 4\n2.5 6\n3 8\n"},
      {"the table's own step", doubling, 1, "1 2\n2 4\n3 8\n"},
      {"a step over a data point", doubling, 2, "1 2\n3 8\n"},
      {"a grid that steps over data", func(0, 2, 1, {{0, 0}, {0.75, 3}, {1.5, 0}}), 0.5,
       "0 0\n0.5 2\n1 2\n1.5 0\n2 -2\n"},
      {"past the last data point the last segment goes on", func(0, 2, 1, {{0, 1}, {1.5, 4}}), 0.5,
       "0 1\n0.5 2\n1 3\n1.5 4\n2 5\n"},
      {"before the first data point the first segment", func(-1, 1, 1, {{0, 0}, {1, 2}}), 0.5,
       "-1 -2\n-0.5 -1\n0 0\n0.5 1\n1 2\n"},
      {"a single point", loaded({{5, 7}}), 0.5, "5 7\n"},
      {"a single point over a range", func(4, 6, 1, {{5, 7}}), 1, "4 7\n5 7\n6 7\n"},
      {"repeated abscissae give inf or nan", func(0, 2, 1, {{0, 0}, {1, 1}, {1, 3}}), 0.5,
       "0 0\n0.5 0.5\n1 1\n1.5 inf\n2 inf\n"},
      {"repeated points give nan", func(0, 2, 1, {{0, 0}, {1, 1}, {1, 1}}), 1, "0 0\n1 1\n2 nan\n"},
      {"descending data", func(0, 2, 1, {{2, 4}, {1, 2}, {0, 0}}), 1, "0 0\n1 2\n2 4\n"},
      // A segment from an infinite ordinate gives nan everywhere on it; a
      // hit at its far end is still the data.
      {"a hit after an infinite ordinate",
       func(0, 1, 1, {{0, std::numeric_limits<double>::infinity()}, {1, 2}}), 0.5,
       "0 inf\n0.5 nan\n1 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inter_text(c.t, c.k), c.expected);
  }
}

TEST(Interpolation, RoundsTheSlopeToDoubleAndTheRestOnce) {
  // alpha = (y1 - y0) / (x1 - x0) is formed in the 80-bit format and stored as
  // a double before (x - x0) * alpha + y0, which is formed in the 80-bit
  // format and rounded once. With alpha kept in the 80-bit format each of the
  // first four ordinates would come out one unit in the last place away; the
  // last two say what double arithmetic would make of them.
  const struct {
    const char* name;
    func t;
    std::size_t at;  // the grid point checked, at step 0.5
    // The abscissa is rounded as well: -0.4 + 1 * 0.5 gives 0x1.9999999999998p-4, two units below
    // the double 0.1.
    double x;
    double y;
  } cases[] = {
      {"rounded up", loaded({{0, 24.6}, {1, 96.1}}), 1, 0.5, 0x1.e2ccccccccccdp+5},
      {"rounded off a short binary value", loaded({{0, 1.2}, {1, 14.3}}), 1, 0.5,
       0x1.f000000000001p+2},
      {"rounded down", loaded({{0, 5.6}, {1, 47.2}}), 1, 0.5, 0x1.a666666666666p+4},
      {"a falling segment of width 3", func(0, 3, 1, {{0, 82.7}, {3, 52.9}}), 4, 2,
       0x1.f6aaaaaaaaaaap+5},
      // Double: 0x1.a9258bf258c00p+6.
      {"x - x0, the product and the sum", loaded({{3.9, -758.63}, {5.7, 798.22}}), 2,
       0x1.399999999999ap+2, 0x1.a9258bf258c03p+6},
      // Double: -0x1.c9b96db6db6dcp+13.
      {"the slope's quotient", loaded({{-0.4, -5649.5}, {1, -30843}}), 1, 0x1.9999999999998p-4,
       -0x1.c9b96db6db6dbp+13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.t.Inter(0.5);
    ASSERT_TRUE(succeeded(r));
    // Stops before the indexing below could run past a grid that came out too short.
    ASSERT_GT(r->get_n(), static_cast<int>(c.at));
    EXPECT_TRUE(same_bits(r->get_mas()[c.at].x, c.x));
    EXPECT_TRUE(same_bits(r->get_mas()[c.at].y, c.y));
    EXPECT_EQ(r->get_dx(), 0.5);
  }
}

// The step needs a check of its own: an infinite one would pass the grid rule, with quotient 0 and
// one point. The last case has a valid step and fails on the count alone. No case combines an
// empty table with a bad step, so which reason wins is left open.
TEST(Interpolation, RefusesWhatGivesNoGrid) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const func t = loaded(from(0, {1, 2}));
  const struct {
    const char* name;
    func t;
    double k;
    const char* why;
  } cases[] = {
      {"empty table", func(), 0.5, "the table holds no points"},
      {"zero step", t, 0, "the step is not a positive number"},
      {"negative step", t, -0.5, "the step is not a positive number"},
      {"infinite step", t, inf, "the step is not a positive number"},
      {"NaN step", t, std::numeric_limits<double>::quiet_NaN(),
       "the step is not a positive number"},
      {"more points than an int counts", func(0, 1e300, 1, from(0, {1})), 0.5,
       "its range at this step gives no grid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = c.t.Inter(c.k);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why(), c.why);
  }
}

TEST(Interpolation, SlicedResultIsTheOneSliceResultBitForBit) {
  // Where a slice starts its walk over the data must be where one walk from
  // the first grid point would be, in data of any order.
  constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
  const auto rising = [](int count) {
    table_points pts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      pts[static_cast<std::size_t>(i)] = {i * 0.7, 1.0 / (i + 3) + (i % 2)};
    }
    return pts;
  };
  const auto changed = [&](int count, auto change) {
    table_points pts = rising(count);
    change(pts);
    return pts;
  };
  constexpr std::size_t slice = 5;
  const struct {
    const char* name;
    table_points data;
    double a, b;
  } cases[] = {
      {"one grid point", rising(3), 0.2, 0.2},
      {"a slice less one", rising(4), 0, 0.5 * (slice - 2)},
      {"a slice", rising(4), 0, 0.5 * (slice - 1)},
      {"a slice and one", rising(4), 0, 0.5 * slice},
      {"many slices", rising(40), -1, 30},
      {"a single data point", rising(1), -3, 9},
      {"descending data", changed(30, [](table_points& p) { std::reverse(p.begin(), p.end()); }), 0,
       20},
      {"a high abscissa early", changed(30, [](table_points& p) { p[2].x = 15; }), 0, 20},
      {"a NaN abscissa", changed(30, [](table_points& p) { p[9].x = nan_value; }), 0, 20},
      {"repeated abscissae", changed(30, [](table_points& p) { p[12].x = p[11].x; }), 0, 20},
      {"long slices over data out of order",
       changed(600,
               [](table_points& p) {
                 std::reverse(p.begin() + 100, p.begin() + 107);
                 p[301].x = p[300].x;
               }),
       -1, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const func t(c.a, c.b, 1, c.data);
    for (const std::size_t points : {std::size_t{1}, slice, std::size_t{100}}) {
      SCOPED_TRACE(points);
      const result<func> whole = t.Inter(0.5, slice_options{std::size_t{1} << 30});
      const result<func> sliced = t.Inter(0.5, slice_options{points, 3});
      ASSERT_TRUE(succeeded(whole));
      ASSERT_TRUE(succeeded(sliced));
      EXPECT_TRUE(same_bits(*sliced, *whole));
    }
  }
  const result<func> refused = func(0, 1, 1, rising(3)).Inter(0, slice_options{1, 3});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.why(), "the step is not a positive number");
}
