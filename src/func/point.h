#pragma once

#include <cstddef>
#include <type_traits>

/// One point of a table: the abscissa `x` and the ordinate `y`.
struct point {
  double x = 0;
  double y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// The pairwise sum's vector kernels read a run of points as one array of
// doubles, x and y in turn.
static_assert(std::is_standard_layout_v<point> && sizeof(point) == 2 * sizeof(double) &&
                  offsetof(point, x) == 0 && offsetof(point, y) == sizeof(double),
              "a point must be two doubles, x then y, with nothing between or after them");
