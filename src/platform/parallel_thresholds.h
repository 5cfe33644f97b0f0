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

/// Table text is converted in chunks of about this many characters, cut at
/// white space, and read in blocks of read_chunks_per_thread chunks a
/// thread (the first block one chunk a thread, each next one twice the one
/// before up to that); a block of less than read_parallel_chars is
/// converted by the calling thread alone. Reading one table, medians of 7
/// to 11 runs in turns (load 7-9): 10^6 points 0.033-0.037 s in blocks of
/// one chunk a thread against 0.039-0.044 s in blocks of four, but 10^7
/// points 0.20-0.26 s against 0.17-0.24 s; in doubling blocks 0.038 and
/// 0.220 s where the blocks of four took 0.044 and 0.235 s. The 10^7-point
/// dialogue: reading a table of 200 MB 0.19-0.21 s on 15 threads against
/// 1.0 s on one; the 10^6-point dialogue 0.212 s on all cores, 0.326 s on
/// two, 0.521 s on one. Timed alone, in chunks of 16 KiB: 35 KB of text
/// 0.28 ms on the threads against 0.23 ms on one, 73 KB 0.40 against 0.48 ms.
inline constexpr std::size_t read_chunk_chars = std::size_t{1} << 18;
inline constexpr std::size_t read_chunks_per_thread = 4;
inline constexpr std::size_t read_parallel_chars = std::size_t{64} << 10;

}  // namespace tabfunc::platform
