#include "func/fit.h"

#include <cmath>
#include <optional>
#include <string>

#include "func/grid.h"
#include "func/pairwise/pairwise.h"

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

}  // namespace

result<line_fit> func::Approxy(const progress_callback& progress, stop_request stop,
                               pairwise::counts* counts, unsigned threads) const {
  if (mas.empty()) return refused("the table holds no points");
  const std::optional<int> count = grid_count(a, b, dx);
  if (!count) return refused("its range and step give no grid");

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
    error_xx += std::fabs(xx - sum_xx) + (x * x + std::fabs(xx)) * rounding80;
    const long double sx = sum_x + x;
    sum_x = static_cast<double>(sx);
    error_x += std::fabs(sx - sum_x);
    sum_y = static_cast<double>(sum_y + static_cast<long double>(p.y));
  }
  pairwise::options options;
  options.threads = threads;
  options.progress = progress;
  options.stop = stop;
  options.counts_out = counts;
  const std::optional<double> pairs = pairwise::product_sum(mas, options);
  if (!pairs) return cancelled();
  const double sum_pairs = *pairs;

  // Slope and intercept from the normal equations, each quotient evaluated
  // whole in the 80-bit format and rounded once.
  const auto n = static_cast<long double>(mas.size());
  const long double denominator = n * sum_xx - static_cast<long double>(sum_x) * sum_x;
  const auto slope = static_cast<double>((n * sum_xy - sum_pairs) / denominator);
  const auto intercept = static_cast<double>((sum_y - static_cast<long double>(sum_x) * slope) / n);

  func res = grid_prefix(a, b, dx, *count, threads);
  for (point& p : res.mas) {
    p.y = static_cast<double>(static_cast<long double>(p.x) * slope + intercept);
  }
  line_fit fit{std::move(res), {}};
  // Zero exactly where the abscissae are all equal and their squares exact
  // in double; a rounding residue instead gives a usable, if rough, slope.
  if (denominator == 0) {
    fit.remark = line_fit::undefined;
  } else if (denominator_is_unreliable(denominator, n, sum_xx, sum_x, error_xx, error_x)) {
    fit.remark = line_fit::unreliable;
  }
  return fit;
}

}  // namespace tabfunc
