#include "func/pairwise/pairwise.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "func/pairwise/blocks.h"
#include "func/pairwise/walk.h"
#include "number/double_bits.h"
#include "platform/floating_point.h"
#include "platform/threads.h"

namespace tabfunc::pairwise {

std::optional<double> fast_sum(std::span<const point> pts, const options& options) {
  counts seen;
  const std::uint64_t pairs = static_cast<std::uint64_t>(pts.size()) * pts.size();
  seen.pairs = pairs;
  std::optional<double> s = 0.0;
  const bool nan = std::any_of(pts.begin(), pts.end(),
                               [](const point& p) { return std::isnan(p.x) || std::isnan(p.y); });
  if (nan || platform::read_x87_control_word() != platform::x87_control_word ||
      platform::read_sse_control_word() != platform::sse_control_word) {
    // Every shortcut assumes the program's rounding; and which NaN a step
    // gives depends on how its operands reach the 80-bit unit, which only
    // the chain below fixes.
    s = chain_sum(pts);
    seen.chain_pairs = pairs;
  } else if (!pts.empty()) {
    if (options.progress) options.progress(0, pairs);
    // The ordinates one after the other, as the vector kernels read them.
    std::vector<double> y(pts.size());
    for (std::size_t j = 0; j < pts.size(); ++j) y[j] = pts[j].y;
    const vector_unit unit = pick_unit(y, options.avx2);
    pairwise::options run = options;
    run.threads = platform::resolve_threads(run.threads);
    s = run.threads <= 1 || pairs < run.parallel_pairs ? sum_alone(pts, unit, run, seen)
                                                       : sum_on_threads(pts, unit, run, seen);
    if (s && options.progress) options.progress(pairs, pairs);
  }
  if (options.counts_out != nullptr) *options.counts_out = seen;
  return s;
}

namespace {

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
  int unit = INT_MAX;
  for (const point& p : pts) {
    const double v = coordinate(p);
    if (!std::isfinite(v)) return std::nullopt;
    if (v != 0) unit = std::min(unit, *tabfunc::lowest_set_bit(v));
  }
  return unit;
}

}  // namespace

std::optional<double> exact_sum(std::span<const point> pts) {
  const auto x_of = [](const point& p) { return p.x; };
  const auto y_of = [](const point& p) { return p.y; };
  const std::optional<int> ux = finest_unit(pts, x_of);
  const std::optional<int> uy = finest_unit(pts, y_of);
  if (!ux || !uy) return std::nullopt;
  // All products zero: the chain adds signed zeros to +0 and stays +0.
  if (*ux == INT_MAX || *uy == INT_MAX) return 0.0;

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

}  // namespace tabfunc::pairwise
