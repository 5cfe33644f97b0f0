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
