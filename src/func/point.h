#pragma once

/// One point of a table: the abscissa `x` and the ordinate `y`.
struct point {
  double x = 0;
  double y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// Arrays of points are read as interleaved pairs of doubles (x0 y0 x1 y1...).
static_assert(sizeof(point) == 2 * sizeof(double) && alignof(point) == alignof(double),
              "point is two packed doubles");
