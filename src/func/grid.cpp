#include "func/grid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/thread_pool.h"
#include "platform/threads.h"

namespace tabfunc {

std::optional<int> trunc_to_int(long double v) {
  // Exactly the values whose truncation fits: (INT_MIN - 1, INT_MAX + 1).
  // Checked before the cast, which is undefined outside that range; NaN
  // fails both comparisons.
  constexpr long double below = static_cast<long double>(INT_MIN) - 1;
  constexpr long double above = static_cast<long double>(INT_MAX) + 1;
  if (!(v > below && v < above)) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<int> grid_count(double a, double b, double dx) {
  // The quotient stays in the 80-bit format up to the truncation: rounding it
  // to double first would turn 0 to 1 at 0.1 (a quotient just below 10) into 11 points.
  const long double q = (static_cast<long double>(b) - a) / dx;
  const std::optional<int> t = trunc_to_int(q);
  if (!t || *t < -1 || *t == INT_MAX) return std::nullopt;
  return *t + 1;
}

double grid_x(double a, double dx, int i) {
  return static_cast<double>(a + static_cast<long double>(i) * dx);
}

bool usable_step(double dx) { return dx > 0 && dx < HUGE_VAL; }

namespace {

unsigned slice_threads(const slice_options& options) {
  return options.threads > 0 ? options.threads : platform::worker_threads();
}

std::size_t slice_length(const slice_options& options) {
  return std::max<std::size_t>(options.slice_points, 1);
}

}  // namespace

std::size_t slice_count(std::size_t count, const slice_options& options) {
  if (count == 0) return 0;
  if (slice_threads(options) == 1) return 1;
  return (count - 1) / slice_length(options) + 1;
}

void for_each_slice(std::size_t count, const slice_options& options,
                    const std::function<void(std::size_t, std::size_t)>& fill) {
  const std::size_t slices = slice_count(count, options);
  if (slices <= 1) {
    if (slices == 1) fill(0, count);
    return;
  }
  const std::size_t len = slice_length(options);
  platform::thread_pool::shared().for_each(slices, slice_threads(options), [&](std::size_t s) {
    const std::size_t begin = s * len;
    fill(begin, std::min(count, begin + len));
  });
}

}  // namespace tabfunc
