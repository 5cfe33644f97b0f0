#pragma once

#include <cstddef>
#include <optional>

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

// Where the work on a new table's points goes onto several threads, each
// size beside the measurement that chose it (the machine: 15 cores, x86-64,
// shared with other work; "timed alone": the function timed in a loop of
// one process, median of 15 to 41 calls, on all 15 cores against one
// thread). Each changes only the speed: any value from 1 up gives the same
// bytes.

/// The sum, difference, product and interpolation fill their points in
/// slices of this many; a table of no more is filled by the calling thread.
/// micro_bench, a sum of 10^4 and 10^5 points: slices of 2^12 to 2^16 points
/// slower than one slice (0.06 against 0.04 ms at 10^4, 0.45-0.6 against
/// 0.37 ms at 10^5); at 10^6 in slices of 2^17, the sum 3.50 against 3.63 ms,
/// the product 2.99 against 3.53 ms, the interpolation 7.50 against 12.3 ms.
inline constexpr std::size_t slice_points = std::size_t{1} << 17;

/// The interpolation finds where a slice's walk over the data starts from
/// the running maxima of the data's abscissae in runs of this fraction of a
/// slice (4,096 points for slices of 2^17): the runs are maxed on the
/// threads and searched by bisection. Not timed on its own: the
/// interpolation's figures of slice_points include it.
inline constexpr std::size_t index_runs_per_slice = 32;

/// The abscissae of a fresh grid (func::grid_prefix) go in runs of this many
/// points. Timed alone: 10^6 points 1.42 ms in runs of 2^16 against 6.58 ms
/// in one, 2^17 points 0.60 against 0.91 ms (runs of 2^14 were faster still:
/// 1.15 and 0.40 ms).
inline constexpr std::size_t grid_run_points = std::size_t{1} << 16;

/// How a pass that fills the points of a new table is cut into slices
/// (platform::for_each_slice), which run on the pool's threads.
struct slice_options {
  /// The points of a slice; a table of no more points is filled by the
  /// calling thread alone, and no thread is asked for.
  std::size_t slice_points = tabfunc::slice_points;
  /// The threads that fill slices, the caller's among them; 0 for every
  /// processor (platform::resolve_threads). With one thread there is one
  /// slice.
  unsigned threads = 0;
};

}  // namespace tabfunc
