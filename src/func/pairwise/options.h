#pragma once

// What the entry and every stage of the pairwise sum share: how a sum may
// run, what it did, and the sizes that decide when it goes onto threads and
// how its pairs are cut there.

#include <cstddef>
#include <cstdint>

#include "core/progress.h"

namespace tabfunc::pairwise {

// Each size below changes only the speed: any value from 1 up gives the
// same bits. Measured on the machine of bench/README.md (15 cores, x86-64,
// shared with other work); "timed alone": fast_sum timed in a loop of one
// process, median of 15 to 41 calls, on all 15 cores against one thread.

/// The sum goes onto threads from this many pairs (n = 2,048) on. At
/// n = 5,000 the start of the threads is a visible share: 0.29 ns a pair on
/// 15 cores against 1.09 on one (decimal data). Timed alone on decimal data:
/// n = 1,024 2.3 ms on the threads against 5.9 ms on one, n = 1,448 3.2
/// against 16.3 ms, n = 2,048 7.6 against 42.6 ms.
inline constexpr std::uint64_t parallel_pairs_from = std::uint64_t{1} << 22;

/// Blocks of about a 32nd of each thread's share, from 2^16 to 2^22 pairs:
/// large enough that waking the stitcher is rare, small enough to share the
/// work out evenly, and never so large that a stop request waits long for
/// the end of one; a ring of slots_per_thread summaries a thread. Decimal
/// data at n = 100,000: 0.048 ns a pair on 15 cores, 0.54 on one (11.4x),
/// 0.32 on two.
inline constexpr std::size_t blocks_per_share = 32;
inline constexpr std::uint64_t min_block_pairs = std::uint64_t{1} << 16;
inline constexpr std::uint64_t max_block_pairs = std::uint64_t{1} << 22;
inline constexpr std::size_t slots_per_thread = 4;

/// What a fast_sum did, so that a test can see which paths ran.
struct counts {
  /// Pairs (i, j) in all: n * n.
  std::uint64_t pairs = 0;
  /// Pairs the calling thread stepped one at a time on the 80-bit unit.
  std::uint64_t scalar_pairs = 0;
  /// Pairs done as the chain does them: the step that leaves a binade, a
  /// special sum, or all of them where the rounding is not the program's.
  std::uint64_t chain_pairs = 0;
  /// Blocks the pairs were cut into.
  std::uint64_t blocks = 0;
  /// Blocks more than half of whose pairs the calling thread walked itself.
  std::uint64_t blocks_redone = 0;
  /// Pieces summarised on other threads and stitched in.
  std::uint64_t pieces = 0;
  /// Pieces whose summary did not apply to the running sum, walked again.
  std::uint64_t pieces_redone = 0;
};

/// How fast_sum may run.
struct options {
  /// Threads to use at most, the caller's among them; 0 for every processor
  /// (platform::resolve_threads).
  unsigned threads = 0;
  /// Whether the AVX2/FMA kernel may be used where the processor has it;
  /// without it the plain double kernel is used.
  bool avx2 = true;
  /// Called with pairs done and n * n now and then, from the calling thread;
  /// may be empty.
  progress_callback progress;
  /// Polled often enough to stop within a small fraction of a second.
  stop_request stop = nullptr;
  /// Where the counts of the sum go (all zero where product_sum takes
  /// exact_sum); may be null.
  counts* counts_out = nullptr;
  /// Pairs per block (whole rows where rows are shorter), 0 for a size that
  /// follows n and the threads; and the fewest pairs worth threads.
  std::size_t block_pairs = 0;
  std::uint64_t parallel_pairs = parallel_pairs_from;
};

}  // namespace tabfunc::pairwise
