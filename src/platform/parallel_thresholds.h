#pragma once

// Every size at which the program's work goes onto several threads, and the
// size of the pieces it is cut into there, each beside the measurement that
// chose it or checked it (bench/README.md keeps the runs; the machine: 15
// cores, x86-64, shared with other work; "timed alone": the function timed
// in a loop of one process, median of 15 to 41 calls, on all 15 cores
// against one thread). Every one of them changes only the speed: any value
// from 1 up gives the same bytes.

#include <chrono>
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

/// Results are formatted in parts of this many points, into a ring of
/// write_slots_per_thread slots a thread, and written in order; a table of
/// fewer than write_parallel_points is formatted by the calling thread
/// alone. Writing 10^7 points: 0.13-0.15 s into the page cache, 0.06 s to
/// /dev/null, the formatting keeping ahead of the one writer on 14 threads.
/// Timed alone to /dev/null: 2,000 points 0.36 ms on the ring against
/// 0.18 ms on one thread, 4,096 0.61 against 0.37 ms, 8,000 0.69 against
/// 1.16 ms, 20,000 1.09 against 2.86 ms: the ring pays from between 4,096
/// and 8,000 points on.
inline constexpr std::size_t write_part_points = std::size_t{1} << 12;
inline constexpr std::size_t write_slots_per_thread = 2;
inline constexpr std::size_t write_parallel_points = std::size_t{1} << 12;
/// The formatted parts that are ready when the next is written go with it
/// in one write (writev), up to about this many characters. One thread
/// writing 240 MiB into ext4's page cache: 0.10-0.13 s in writes of 100 KiB,
/// 0.06-0.075 s in writes of ten such pieces, 0.09 s in writes of 1 MiB.
inline constexpr std::size_t write_gather_chars = std::size_t{1} << 20;

/// The fit's pairwise sum goes onto threads from this many pairs (n = 2,048)
/// on. At n = 5,000 the start of the threads is a visible share: 0.29 ns a
/// pair on 15 cores against 1.09 on one (decimal data). Timed alone on
/// decimal data, fast_sum: n = 1,024 2.3 ms on the threads against 5.9 ms on
/// one, n = 1,448 3.2 against 16.3 ms, n = 2,048 7.6 against 42.6 ms.
inline constexpr std::uint64_t pairwise_parallel_pairs = std::uint64_t{1} << 22;

/// The pairwise sum's blocks: about a 32nd of each thread's share, from 2^16
/// to 2^22 pairs; large enough that waking the stitcher is rare, small
/// enough to share the work out evenly, and never so large that a stop
/// request waits long for the end of one. A ring of pairwise_slots_per_thread
/// summaries a thread. Decimal data at n = 100,000: 0.048 ns a pair on 15
/// cores, 0.54 on one (11.4x), 0.32 on two.
inline constexpr std::size_t pairwise_blocks_per_share = 32;
inline constexpr std::uint64_t pairwise_min_block_pairs = std::uint64_t{1} << 16;
inline constexpr std::uint64_t pairwise_max_block_pairs = std::uint64_t{1} << 22;
inline constexpr std::size_t pairwise_slots_per_thread = 4;

/// How often a thread waiting in an ordered_pipeline for the next part looks
/// at the stop request: a cancel is seen within a hundredth of a second.
inline constexpr std::chrono::milliseconds stop_poll_interval{10};

}  // namespace tabfunc::platform
