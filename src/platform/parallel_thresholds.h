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
