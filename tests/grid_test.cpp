/*
 * Checks how a range a to b and a step dx become a grid: the count is (b - a) / dx cut toward
 * zero, plus one, and point i lies at a + i * dx. The helpers for count, truncation and abscissa
 * come first, then the func constructor that lays out a table by the same rule. The expected
 * values turn on the 80-bit format, since rounding to double too early changes a count or a last
 * digit.
 */
#include "func/grid.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "func/func.h"
#include "test_util.h"

using namespace tabfunc;

namespace {
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
}  // namespace

// The double 0.1 lies slightly above one tenth, so 1 / 0.1 is cut to 9 and gives 10 points;
// rounded to double first, it would give 11. Zero is a valid count, a negative one is not:
// quotient -1 gives 0, quotient -2 gives nullopt.
TEST(Grid, CountsPointsByTheTruncatedExtendedQuotient) {
  const struct {
    const char* name;
    double a, b, dx;
    std::optional<int> count;
  } cases[] = {
      {"0.1 step: the quotient lies just below 10", 0, 1, 0.1, 10},
      {"0.2 step: just below 5", 0, 1, 0.2, 5},
      {"0.3 step: a quotient that is not whole", 0, 1, 0.3, 4},
      // 1 - 2^-54 over 0.5 is just below 2; in double the difference rounds to 1 first.
      {"b - a in the 80-bit format too", 0x1p-54, 1, 0.5, 2},
      {"an exact step and range", 0, 2, 0.5, 5},
      {"one point where a equals b", 1, 1, 0.5, 1},
      {"quotient -0.8: one point", 1, 0.6, 0.5, 1},
      {"quotient -1: no point", 1, 0, 1, 0},
      {"descending grid", 1, 0, -0.5, 3},
      {"quotient -2: no count", 2, 0, 1, std::nullopt},
      {"zero step", 0, 1, 0, std::nullopt},
      {"zero step over nothing: NaN", 1, 1, 0, std::nullopt},
      {"NaN end", 0, nan_value, 1, std::nullopt},
      {"infinite end", 0, inf, 1, std::nullopt},
      {"largest count", 0, 2147483646, 1, 2147483647},
      {"one more point than an int counts", 0, 2147483647, 1, std::nullopt},
      {"far beyond the int range", 0, 1e300, 1e-300, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid_count(c.a, c.b, c.dx), c.count);
  }
}

// The range is judged after the fraction is dropped, so 2147483647.9 still fits.
TEST(Grid, TruncatesTowardZeroWithinTheIntRange) {
  const struct {
    long double v;
    std::optional<int> expected;
  } cases[] = {
      {1.5L, 1},
      {-1.5L, -1},
      {-0.5L, 0},
      {2147483647.9L, 2147483647},
      {2147483648.0L, std::nullopt},
      {-2147483648.9L, -2147483647 - 1},
      {-2147483649.0L, std::nullopt},
      {std::numeric_limits<long double>::quiet_NaN(), std::nullopt},
      {-std::numeric_limits<long double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.v));
    EXPECT_EQ(trunc_to_int(c.v), c.expected);
  }
}

TEST(Grid, PlacesAbscissaeInExtendedPrecisionRoundedOnce) {
  // In double arithmetic 1 + 7 * 0.1 is 0x1.b333333333334p+0; the 80-bit
  // product and sum round once, to the double below.
  EXPECT_TRUE(same_bits(grid_x(1, 0.1, 7), 0x1.b333333333333p+0));
  // The double nearest 1.9 ends in 6, but nine times the excess of the double 0.1 lifts the exact
  // sum past the midpoint, so it rounds up to 7.
  EXPECT_TRUE(same_bits(grid_x(1, 0.1, 9), 0x1.e666666666667p+0));
  EXPECT_TRUE(same_bits(grid_x(-3, 0.5, 4), -1));
}

TEST(Grid, ConstructorLaysOutTheGridAndKeepsItsArguments) {
  const func t(0, 1, 0.3);
  EXPECT_EQ(t.get_a(), 0);
  EXPECT_EQ(t.get_b(), 1);  // b stays above the last abscissa
  EXPECT_EQ(t.get_dx(), 0.3);
  EXPECT_EQ(text_of(t), "0 0\n0.3 0\n0.6 0\n0.9 0\n");

  EXPECT_EQ(text_of(func(1, 0, -0.5)), "1 0\n0.5 0\n0 0\n");
  EXPECT_EQ(func(0, 1, 0.1).get_n(), 10);
}

// func(1, 0, 1) has a count of 0 and the others have no count; the table is empty either way.
TEST(Grid, ConstructorGivesNoPointsWhereTheRuleGivesNoCount) {
  for (const func& t : {func(0, 1, 0), func(1, 0, 1), func(5, 0, 1), func(0, nan_value, 1)}) {
    EXPECT_TRUE(t.empty());
  }
}

TEST(Grid, DefaultTableIsEmpty) {
  const func t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.get_n(), 0);
  EXPECT_EQ(text_of(t), "");
}
