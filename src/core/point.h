#pragma once

#include <cstddef>
#include <type_traits>

namespace tabfunc {

/// One point of a table: the abscissa `x` and the ordinate `y`.
struct point {
  double x = 0;
  double y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// Arrays of points are read as one array of doubles, x and y in turn (the
// pairwise sum's vector kernels, the table text in parallel).
static_assert(std::is_standard_layout_v<point> && sizeof(point) == 2 * sizeof(double) &&
                  alignof(point) == alignof(double) && offsetof(point, x) == 0 &&
                  offsetof(point, y) == sizeof(double),
              "a point must be two doubles, x then y, with nothing between or after them");

}  // namespace tabfunc
