// Linear interpolation of a table onto a grid of its range.

#include <algorithm>
#include <cstddef>
#include <optional>

#include "func/func.h"
#include "func/grid.h"

namespace tabfunc {

using tabfunc::refused;
using tabfunc::result;

result<func> func::Inter(double k) const {
  if (mas.empty()) return refused("the table holds no points");
  if (!tabfunc::usable_step(k)) return refused("the step is not a positive number");
  const std::optional<int> count = tabfunc::grid_count(a, b, k);
  if (!count) return refused("its range at this step gives no grid");

  func res = grid_prefix(a, b, k, *count);
  const std::size_t n = mas.size();
  std::size_t j = 0;
  for (point& p : res.mas) {
    const double x = p.x;
    // Move on past the data below this grid point, so that it is a hit or
    // lies between the two data points that enclose it.
    while (j < n && mas[j].x < x) ++j;
    if (j < n && mas[j].x == x) {  // an exact hit copies the data
      p.y = mas[j].y;
      continue;
    }
    if (n == 1) {
      p.y = mas[0].y;
      continue;
    }
    // Before the data the first segment goes on, past it the last.
    const std::size_t lo = j == 0 ? 0 : std::min(j, n - 1) - 1;
    const point& p0 = mas[lo];
    const point& p1 = mas[lo + 1];
    // The slope is stored as a double before it is used; a repeated
    // abscissa gives an infinite or NaN slope, never a trap.
    const auto alpha = static_cast<double>((static_cast<long double>(p1.y) - p0.y) /
                                           (static_cast<long double>(p1.x) - p0.x));
    p.y = static_cast<double>((static_cast<long double>(x) - p0.x) * alpha + p0.y);
  }
  return res;
}

}  // namespace tabfunc
