#include "func/grid.h"

#include <climits>
#include <cmath>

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

}  // namespace tabfunc
