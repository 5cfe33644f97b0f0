#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "func/grid.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

// The three results of r op A in the written layout, "" where refused.
struct results {
  std::string sum, difference, product;
};

std::string text_or_empty(const result<func>& r) { return r.ok() ? text_of(*r) : ""; }

results all_three(const func& r, const func& A) {
  return {text_or_empty(r + A), text_or_empty(r - A), text_or_empty(r * A)};
}

// Points every `step` from `first`, as the grid constructor places them,
// with ordinates 1, 2, 3, ...; the table keeps `step` as its dx.
func stepped(double first, double step, int count) {
  table_points pts(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    pts[static_cast<std::size_t>(i)] = {grid_x(first, step, i), i + 1.0};
  const double last = pts.back().x;
  return func(first, last, step, std::move(pts));
}

}  // namespace

TEST(Arithmetic, CombinesOrdinatesOverTheCommonRange) {
  const func early = loaded(from(1, {10, 20, 30, 40, 50}));
  const func late = loaded(from(3, {1, 2, 3, 4, 5, 6}));
  const struct {
    const char* name;
    func r, A;
    results expected;
  } cases[] = {
      {"receiver starts earlier",
       early,
       late,
       {"3 31\n4 42\n5 53\n", "3 29\n4 38\n5 47\n", "3 30\n4 80\n5 150\n"}},
      {"argument starts earlier: still receiver minus argument",
       late,
       early,
       {"3 31\n4 42\n5 53\n", "3 -29\n4 -38\n5 -47\n", "3 30\n4 80\n5 150\n"}},
      {"equal first abscissae pair points of the same index",
       loaded(from(2, {1, 2, 3, 4, 5})),
       loaded(from(2, {10, 20, 30})),
       {"2 11\n3 22\n4 33\n", "2 -9\n3 -18\n4 -27\n", "2 10\n3 40\n4 90\n"}},
      {"one table inside the other",
       loaded(from(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
       loaded(from(4, {100, 200, 300})),
       {"4 104\n5 205\n6 306\n", "4 -96\n5 -195\n6 -294\n", "4 400\n5 1000\n6 1800\n"}},
      {"ranges that meet in one abscissa",
       loaded(from(1, {1, 2, 3})),
       loaded(from(3, {5, 6, 7, 8})),
       {"3 8\n", "3 -2\n", "3 15\n"}},
      {"negative abscissae",
       loaded(from(-5, {1, 2, 3, 4, 5})),
       loaded(from(-3, {1, 1, 1, 1, 1, 1})),
       {"-3 4\n-2 5\n-1 6\n", "-3 2\n-2 3\n-1 4\n", "-3 3\n-2 4\n-1 5\n"}},
      {"a step of 0.5",
       stepped(0, 0.5, 7),
       stepped(1, 0.5, 3),
       {"1 4\n1.5 6\n2 8\n", "1 2\n1.5 2\n2 2\n", "1 3\n1.5 8\n2 15\n"}},
      {"a later start that is not whole is truncated",
       loaded(from(0, {1, 2, 3, 4, 5})),
       loaded({{1.5, 10}, {2.5, 20}, {3.5, 30}}),
       {"1 12\n2 23\n3 34\n", "1 -8\n2 -17\n3 -26\n", "1 20\n2 60\n3 120\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const results got = all_three(c.r, c.A);
    EXPECT_EQ(got.sum, c.expected.sum);
    EXPECT_EQ(got.difference, c.expected.difference);
    EXPECT_EQ(got.product, c.expected.product);
  }
}

TEST(Arithmetic, ResultTakesTheCommonRangeAndTheReceiversStep) {
  func r(0, 99, 1, from(0, {1, 2, 3, 4, 5, 6}));
  const func A(-40, 7, 0.25,
               from(2, {1, 1, 1, 1, 1, 1}));  // a, b and dx of the argument play no part
  const auto sum = r + A;
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->get_a(), 2);
  EXPECT_EQ(sum->get_b(), 5);
  EXPECT_EQ(sum->get_dx(), 1);
  EXPECT_EQ(text_of(*sum), "2 4\n3 5\n4 6\n5 7\n");
  EXPECT_EQ(text_of(*(r + loaded(from(2, {1, 1, 1, 1, 1, 1})))), text_of(*sum));
}

TEST(Arithmetic, StepOfOneTenthStopsJustBeforeTheEnd) {
  // 5 / 0.1 lies just below 50 in the 80-bit format: 50 points, none at 8.
  const auto sum = stepped(3, 0.1, 51) + stepped(3, 0.1, 61);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->get_n(), 50);
  EXPECT_TRUE(same_bits(sum->get_mas().back().x, grid_x(3, 0.1, 49)));
  EXPECT_EQ(text_of(*sum).substr(0, 14), "3 2\n3.1 4\n3.2 ");
}

TEST(Arithmetic, ComputesOnlyThePointsBothTablesHold) {
  // A receiver step finer than the argument's spacing: a grid of seven
  // points, of which the argument's four points pair four.
  const func r = loaded(from(0, {1, 2, 3, 4, 5, 6, 7}));
  const func A = loaded({{0, 10}, {2, 20}, {4, 30}, {6, 40}});
  const auto sum = r + A;
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(text_of(*sum), "0 11\n1 22\n2 33\n3 44\n");
  EXPECT_EQ(sum->get_a(), 0);
  EXPECT_EQ(sum->get_b(), 6);
  EXPECT_EQ(sum->get_dx(), 1);
}

TEST(Arithmetic, CombinesInExtendedPrecisionRoundedOnce) {
  // One-point tables at x = 0. Where the comment gives what double arithmetic
  // makes of a row, the 80-bit result rounded once differs from it.
  const struct {
    const char* name;
    double u, v;
    result<func> (func::*op)(const func&) const;
    double expected;
  } cases[] = {
      // 1 + 2^-53 + 2^-105 is 1 + 2^-53 in the 80-bit format, a tie that the
      // store breaks to even. Double: 0x1.0000000000001p+0.
      {"a sum", 0x1p-53 + 0x1p-105, 1, &func::operator+, 1},
      // 1 - 2^-54 - 2^-106 is the tie 1 - 2^-54, broken to even at the
      // store. Double: 0x1.fffffffffffffp-1.
      {"a difference", 1, 0x1.0000000000001p-54, &func::operator-, 1},
      // Written 1.23456, where the double 0x1.3c0c73abc9471p+0 is written 1.23457.
      {"a product", 1.7798251051843181, 0.6936439970443887, &func::operator*, 0x1.3c0c73abc947p+0},
      {"a product by 1 keeps every bit", 0x1p-53 + 0x1p-105, 1, &func::operator*,
       0x1p-53 + 0x1p-105},
      // (1 + 2^-52)^2 = 1 + 2^-51 + 2^-104: the tail goes at the store.
      {"a product with a tail below the last place", 1 + 0x1p-52, 1 + 0x1p-52, &func::operator*,
       1 + 0x1p-51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const result<func> r = (loaded({{0, c.u}}).*c.op)(loaded({{0, c.v}}));
    ASSERT_TRUE(succeeded(r));
    EXPECT_TRUE(same_bits(r->get_mas()[0].y, c.expected));
  }
  EXPECT_EQ(text_of(*(loaded({{0, 1.7798251051843181}}) * loaded({{0, 0.6936439970443887}}))),
            "0 1.23456\n");
}

TEST(Arithmetic, LoadedStepIsTheExtendedQuotientRoundedOnce) {
  // Six points from 0 to 1 + 2^-52: (b - a + 1) / 6 in the 80-bit format
  // gives the step 0x1.5555555555556p-2. In double, b - a + 1 would round to
  // 2 first and the step to 0x1.5555555555555p-2, under which 0 to 1 holds
  // one more grid point (1 / step just above 3, not just below).
  const func r = loaded({{0, 1}, {0.2, 2}, {0.4, 3}, {0.6, 4}, {0.8, 5}, {1 + 0x1p-52, 6}});
  EXPECT_TRUE(same_bits(r.get_dx(), 0x1.5555555555556p-2));
  const auto sum = r + loaded({{0, 10}, {0.3, 20}, {0.6, 30}, {1, 40}});
  ASSERT_TRUE(succeeded(sum));
  EXPECT_EQ(text_of(*sum), "0 11\n0.333333 22\n0.666667 33\n");
}

TEST(Arithmetic, RefusesWhereThereIsNoCommonRange) {
  constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
  const func ok = loaded(from(0, {1, 2, 3}));
  const struct {
    const char* name;
    func r, A;
    const char* why;
  } cases[] = {
      {"empty receiver", func(), ok, "the first table holds no points"},
      {"empty argument", ok, func(), "the second table holds no points"},
      {"ranges apart", ok, loaded(from(5, {1, 2})), "no common range: the tables do not overlap"},
      {"common start not an abscissa", loaded({{0.5, 1}, {1.5, 2}, {2.5, 3}}),
       loaded(from(1, {1, 2})),
       "no common range: 1 is not an abscissa of the table that starts first"},
      // Equal first abscissae: the argument is the one that starts first,
      // though the receiver holds the start further on.
      {"equal starts, the start only in the receiver", loaded({{0.5, 1}, {0, 2}, {1, 3}}),
       loaded({{0.5, 10}, {2, 20}}),
       "no common range: 0 is not an abscissa of the table that starts first"},
      {"start beyond int", ok, loaded({{3e9, 1}}),
       "no common range: an end abscissa is beyond the int range"},
      {"NaN end", ok, loaded({{nan_value, 1}}),
       "no common range: an end abscissa is beyond the int range"},
      {"zero step", func(0, 2, 0, from(0, {1, 2, 3})), ok,
       "the first table's step is not a positive number"},
      {"negative step", func(0, 2, -1, from(0, {1, 2, 3})), ok,
       "the first table's step is not a positive number"},
      {"NaN step", func(0, 2, nan_value, from(0, {1, 2, 3})), ok,
       "the first table's step is not a positive number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const result<func>& r : {c.r + c.A, c.r - c.A, c.r * c.A}) {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.why(), c.why);
    }
  }
}

TEST(Arithmetic, SlicedResultIsTheOneSliceResultBitForBit) {
  // Ordinates whose 80-bit sums, differences and products round differently
  // from double ones, so that a slice computing otherwise shows.
  const auto table = [](int first, int count, double scale) {
    table_points pts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const double y = scale / (i + 3) * ((i % 3 == 0) ? -1 : 1) + 1e16;
      pts[static_cast<std::size_t>(i)] = {static_cast<double>(first + i), y};
    }
    return loaded(std::move(pts));
  };
  constexpr std::size_t slice = 4;
  const slice_options one;
  const slice_options many{slice, 3};
  const struct {
    const char* name;
    int points;  // of the sum's grid
  } cases[] = {
      {"one point", 1},
      {"a slice less one", slice - 1},
      {"a slice", slice},
      {"a slice and one", slice + 1},
      {"many slices", 7 * slice + 3},
  };
  using op = func::arithmetic_op;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The receiver starts first, so both operands are read from an offset.
    const func r = table(-2, c.points + 2, 3.0);
    const func A = table(0, c.points + 5, 7.0);
    for (const op o : {op::sum, op::difference, op::product}) {
      const result<func> whole = r.arithmetic(A, o, one);
      const result<func> sliced = r.arithmetic(A, o, many);
      ASSERT_TRUE(succeeded(whole));
      ASSERT_TRUE(succeeded(sliced));
      EXPECT_EQ(whole->get_n(), c.points);
      EXPECT_TRUE(same_bits(*sliced, *whole));
    }
  }
  for (const op o : {op::sum, op::difference, op::product}) {
    const result<func> refused = table(0, 20, 1).arithmetic(table(30, 20, 1), o, many);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.why(), "no common range: the tables do not overlap");
  }
}
