#pragma once

#include <cstddef>
#include <optional>

#include "platform/parallel_thresholds.h"

namespace tabfunc {

/// `v` truncated toward zero to int; nullopt for NaN or a value whose
/// truncation lies outside the int range.
std::optional<int> trunc_to_int(long double v);

/// The point count of the grid from `a` to `b` at step `dx`: trunc(q) + 1 with
/// q = (b - a) / dx formed in the 80-bit format and never rounded to double
/// (so 0 to 1 at step 0.1 has 10 points). nullopt where this is no count: q is
/// NaN or infinite, q <= -2, or the count lies beyond the int range.
std::optional<int> grid_count(double a, double b, double dx);

/// The abscissa of grid point `i`: a + i * dx in the 80-bit format, rounded
/// to double once.
double grid_x(double a, double dx, int i);

/// Whether `dx` can step a grid forward: positive and finite (not NaN).
bool usable_step(double dx);

/// How a pass that fills the points of a new table is cut into slices
/// (platform::for_each_slice), which run on the pool's threads.
struct slice_options {
  /// The points of a slice; a table of no more points is filled by the
  /// calling thread alone, and no thread is asked for.
  std::size_t slice_points = platform::slice_points;
  /// The threads that fill slices, the caller's among them; 0 for every
  /// processor (platform::resolve_threads). With one thread there is one
  /// slice.
  unsigned threads = 0;
};

}  // namespace tabfunc
