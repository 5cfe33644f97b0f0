#pragma once

// The sum over i, and for each i over j, of x(i) * y(j), row by row: each
// product and addition in the 80-bit format, each partial sum rounded to
// double. This order defines the least-squares fit's result, and the n * n
// steps are the fit's whole cost; this module gives the same bits far
// faster. The other headers of this folder are its inner parts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/point.h"
#include "core/progress.h"
#include "platform/parallel_thresholds.h"

namespace tabfunc::pairwise {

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
  std::uint64_t parallel_pairs = platform::pairwise_parallel_pairs;
};

/// The n * n chain of chain_sum, bit for bit, for every input, in far less
/// time. While the running sum stays in one binade, each step adds a whole
/// number, computed from the product alone, to the integer significand;
/// long stretches are summed in vector chunks and in blocks on several
/// threads, and every step that leaves the binade, or that a shortcut cannot
/// vouch for, is done as the chain does it. Runs the chain itself when the
/// floating-point units are not in the program's state (64-bit precision,
/// round to nearest, all masked, no flush to zero). Reports progress at the
/// start (0) and at the end (n * n) and now and then between. nullopt, with
/// no final report, where `options.stop` was set.
std::optional<double> fast_sum(std::span<const point> pts, const options& options);

/// The n * n chain itself, always: each coordinate widened to the 80-bit
/// format before its products, so that a NaN among them gives the same bits
/// however the steps are compiled (fast_sum runs it where there is a NaN).
double chain_sum(std::span<const point> pts);

/// The product of the plain sums of abscissae and ordinates, where every
/// product x(i) * y(j) and every partial sum of the chain is exact in double,
/// so that the chain gives exactly this value: finite data that are whole
/// multiples of powers of two with sum|x| * sum|y| <= 2^53 in those units
/// (whole numbers of moderate size, for one). nullopt otherwise.
std::optional<double> exact_sum(std::span<const point> pts);

/// The pairwise sum, whatever the data: exact_sum where it applies,
/// otherwise fast_sum. nullopt only where `options.stop` was set.
inline std::optional<double> product_sum(std::span<const point> pts, const options& options) {
  if (std::optional<double> exact = exact_sum(pts)) {
    if (options.counts_out != nullptr) *options.counts_out = {};
    return exact;
  }
  return fast_sum(pts, options);
}

}  // namespace tabfunc::pairwise
