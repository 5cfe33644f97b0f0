#include "func/grid.h"

#include <climits>
#include <utility>

#include "func/func.h"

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

func::func(double _a, double _b, double _dx)
    : func(grid_prefix(_a, _b, _dx, grid_count(_a, _b, _dx).value_or(0))) {}

func::func(double _a, double _b, double _dx, std::vector<point> _mas)
    : a(_a), b(_b), dx(_dx), mas(std::move(_mas)) {}

func func::grid_prefix(double _a, double _b, double _dx, int count) {
  std::vector<point> pts(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) pts[static_cast<std::size_t>(i)].x = grid_x(_a, _dx, i);
  return func(_a, _b, _dx, std::move(pts));
}

func func::loaded(std::vector<point> _mas) {
  if (_mas.empty()) return func();
  const double first = _mas.front().x;
  const double last = _mas.back().x;
  // (b - a + 1) / n, not (b - a) / (n - 1): a table file's step is defined so.
  const long double n = static_cast<long double>(_mas.size());
  const double step = static_cast<double>((static_cast<long double>(last) - first + 1) / n);
  return func(first, last, step, std::move(_mas));
}
