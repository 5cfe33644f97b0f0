#include "func/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "func/grid.h"
#include "func/pairwise_sum.h"
#include "platform/double_bits.h"
#include "platform/threads.h"

namespace tabfunc {

namespace {

// The largest relative error of one rounding to the 80-bit format: half a
// unit in the last place of a 64-bit significand.
constexpr long double rounding80 = 0x1p-64L;

// Whether the slope's denominator n * sum_xx - sum_x^2 may be off by enough
// to change the six significant digits a written file shows. The sums carry
// errors of at most error_xx and error_x; through the formula they move the
// denominator by at most n * error_xx + (2 |sum_x| + error_x) * error_x, and
// its own evaluation in the 80-bit format adds a unit of each term. Where
// the abscissae lie far from zero for their spread the two terms cancel and
// this bound outgrows what is left.
bool denominator_is_unreliable(long double denominator, long double n, double sum_xx, double sum_x,
                               long double error_xx, long double error_x) {
  // Half a unit of the sixth significant digit, at its smallest.
  constexpr long double shown_precision = 5e-7L;
  const long double squares = n * sum_xx;
  const long double square = static_cast<long double>(sum_x) * sum_x;
  const long double error = n * error_xx +
                            (2 * std::fabs(static_cast<long double>(sum_x)) + error_x) * error_x +
                            rounding80 * (std::fabs(squares) + square + std::fabs(denominator));
  return error > shown_precision * std::fabs(denominator);
}

// Sum of the absolute values in units of 2^unit, or -1 once it exceeds 2^53
// units. Every term is a whole number of units, so the partial sums are exact,
// and scaling by a power of two is exact in the 80-bit range: the sum is
// taken as it stands and scaled once.
template <class Coordinate>
long double units_sum(std::span<const point> pts, int unit, Coordinate coordinate) {
  const long double limit = std::ldexp(0x1p53L, unit);
  long double total = 0;
  for (const point& p : pts) {
    total += std::fabs(static_cast<long double>(coordinate(p)));
    if (total > limit) return -1;
  }
  return std::ldexp(total, -unit);
}

// The smallest lowest_set_bit over the nonzero values, or nullopt where a value is
// not finite; INT_MAX where every value is zero.
template <class Coordinate>
std::optional<int> finest_unit(std::span<const point> pts, Coordinate coordinate) {
  int unit = INT32_MAX;
  for (const point& p : pts) {
    const double v = coordinate(p);
    if (!std::isfinite(v)) return std::nullopt;
    if (v != 0) unit = std::min(unit, *platform::lowest_set_bit(v));
  }
  return unit;
}

}  // namespace

double pairwise_product_sum_chain(std::span<const point> pts) {
  double s = 0;
  for (const point& row : pts) {
    const long double x = row.x;
    // Each addition is rounded to double: the store into `s` is the rounding.
    for (const point& col : pts) s = static_cast<double>(s + x * col.y);
  }
  return s;
}

std::optional<double> pairwise_product_sum_exact(std::span<const point> pts) {
  const auto x_of = [](const point& p) { return p.x; };
  const auto y_of = [](const point& p) { return p.y; };
  const std::optional<int> ux = finest_unit(pts, x_of);
  const std::optional<int> uy = finest_unit(pts, y_of);
  if (!ux || !uy) return std::nullopt;
  // All products zero: the chain adds signed zeros to +0 and stays +0.
  if (*ux == INT32_MAX || *uy == INT32_MAX) return 0.0;

  // Every product is a whole number of units 2^(ux + uy) and every partial
  // sum of the chain is at most sum|x| * sum|y| of them: at most 2^53 units,
  // neither below the subnormal range nor near overflow, is exact in double.
  const int unit = *ux + *uy;
  if (unit < -1074 || unit > 1023 - 54) return std::nullopt;
  const long double sx = units_sum(pts, *ux, x_of);
  const long double sy = units_sum(pts, *uy, y_of);
  if (sx < 0 || sy < 0 || sx * sy > 0x1p53L) return std::nullopt;

  long double sum_x = 0;
  long double sum_y = 0;
  for (const point& p : pts) {
    sum_x += p.x;
    sum_y += p.y;
  }
  const auto product = static_cast<double>(sum_x * sum_y);
  // An exact zero is +0 in the chain, whatever the signs.
  return product == 0 ? 0.0 : product;
}

double pairwise_product_sum(std::span<const point> pts, const progress_callback& progress) {
  if (const std::optional<double> exact = pairwise_product_sum_exact(pts)) return *exact;
  return pairwise_product_sum_fast(pts, {platform::worker_threads(), true, progress});
}

}  // namespace tabfunc

tabfunc::result<line_fit> func::Approxy(const tabfunc::progress_callback& progress) const {
  if (mas.empty()) return tabfunc::refused("the table holds no points");
  const std::optional<int> count = tabfunc::grid_count(a, b, dx);
  if (!count) return tabfunc::refused("its range and step give no grid");

  // The running sums of the normal equations, each rounded to double after
  // every addition: sum x*y, sum x*x, sum x, sum y; sum x(i)*y(j) pairwise.
  // Beside sum x*x and sum x, bounds of the rounding errors they take on:
  // each step's rounding to double, exact in the 80-bit format, and a unit
  // of the 80-bit format for the product and the sum before it.
  double sum_xy = 0;
  double sum_xx = 0;
  double sum_x = 0;
  double sum_y = 0;
  long double error_xx = 0;
  long double error_x = 0;
  for (const point& p : mas) {
    const long double x = p.x;
    sum_xy = static_cast<double>(sum_xy + x * p.y);
    const long double xx = sum_xx + x * x;
    sum_xx = static_cast<double>(xx);
    error_xx += std::fabs(xx - sum_xx) + (x * x + std::fabs(xx)) * tabfunc::rounding80;
    const long double sx = sum_x + x;
    sum_x = static_cast<double>(sx);
    error_x += std::fabs(sx - sum_x);
    sum_y = static_cast<double>(sum_y + static_cast<long double>(p.y));
  }
  const double sum_pairs = tabfunc::pairwise_product_sum(mas, progress);

  // Slope and intercept from the normal equations, each quotient evaluated
  // whole in the 80-bit format and rounded once.
  const auto n = static_cast<long double>(mas.size());
  const long double denominator = n * sum_xx - static_cast<long double>(sum_x) * sum_x;
  const auto slope = static_cast<double>((n * sum_xy - sum_pairs) / denominator);
  const auto intercept = static_cast<double>((sum_y - static_cast<long double>(sum_x) * slope) / n);

  func res = grid_prefix(a, b, dx, *count);
  for (point& p : res.mas) {
    p.y = static_cast<double>(static_cast<long double>(p.x) * slope + intercept);
  }
  line_fit fit{std::move(res), {}};
  // Zero exactly where the abscissae are all equal and their squares exact
  // in double; a rounding residue instead gives a usable, if rough, slope.
  if (denominator == 0) {
    fit.remark = line_fit::undefined;
  } else if (tabfunc::denominator_is_unreliable(denominator, n, sum_xx, sum_x, error_xx, error_x)) {
    fit.remark = line_fit::unreliable;
  }
  return fit;
}
