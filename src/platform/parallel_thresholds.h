#pragma once

// Every size at which the program's work goes onto several threads, and the
// size of the pieces it is cut into there, each beside the measurement that
// chose it or checked it (bench/README.md keeps the runs; the machine: 15
// cores, x86-64, shared with other work; "timed alone": the function timed
// in a loop of one process, median of 15 to 41 calls, on all 15 cores
// against one thread). Every one of them changes only the speed: any value
// from 1 up gives the same bytes.

#include <cstddef>
#include <cstdint>

namespace tabfunc::platform {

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
/// The notes' look at a loaded or written table goes in runs of this many
/// points. Timed alone, the write notes: 2^17 points 0.33 ms in two runs
/// against 0.31 ms in one, 2^18 1.00 against 1.29 ms, 10^6 1.82 against
/// 5.43 ms; the load notes 1.00 against 2.43 ms at 2^18.
inline constexpr std::size_t note_run_points = std::size_t{1} << 16;

}  // namespace tabfunc::platform
