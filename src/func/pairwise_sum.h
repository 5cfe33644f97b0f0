#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "func/func.h"
#include "func/progress.h"

namespace tabfunc {

/// How pairwise_product_sum_fast may run.
struct pairwise_options {
  /// Threads to use at most, the caller's among them; 0 counts as 1.
  unsigned threads = 1;
  /// Whether the AVX2/FMA kernel may be used where the processor has it;
  /// without it the plain double kernel is used.
  bool avx2 = true;
  /// Called with pairs done and n * n now and then; may be empty.
  progress_callback progress;
  /// Pairs per block of the threaded sum (whole rows where rows are shorter),
  /// 0 for a size that follows n and the threads; and the fewest pairs worth
  /// threads. Tests make both small.
  std::size_t block_pairs = 0;
  std::uint64_t parallel_pairs = std::uint64_t{1} << 22;
};

/// The n * n chain of pairwise_product_sum_chain, bit for bit, for every
/// input, in far less time. While the running sum stays in one binade, each
/// step adds a whole number, computed from the product alone, to the
/// integer significand; long stretches are summed in vector chunks and in
/// blocks on several threads, and every step that leaves the binade, or
/// that a shortcut cannot vouch for, is done as the chain does it. Runs the
/// chain itself when the floating-point units are not in the program's
/// state (64-bit precision, round to nearest, all masked, no flush to zero).
double pairwise_product_sum_fast(std::span<const point> pts, const pairwise_options& options);

namespace pairwise_detail {

/// A finite, nonzero, normal double s as sign * m * 2^(e - 52), m in
/// [2^52, 2^53).
struct binade {
  bool negative;
  int e;
  std::int64_t m;
};

/// The binade form of s; nullopt for zero, subnormal, infinite or NaN s.
std::optional<binade> binade_of(double s);

/// The double sign * m * 2^(e - 52).
double value_of(const binade& b);

/// The product p as a whole number of 2^(e - 63), the 80-bit grid of the
/// binade, rounded to nearest even, with the sign of the binade; INT64_MIN
/// where it does not fit.
std::int64_t grid_units(const binade& b, long double p);

/// One step of the chain inside the binade: s + p rounded to 80 bits and then
/// to double, as an update of b.m by the grid units q of p. False, with b
/// unchanged, where the result leaves the binade.
bool step_in_binade(binade& b, std::int64_t q);

/// Counts of the last pairwise_product_sum_fast on this thread, for tests
/// and benchmarks: pairs in all, pairs the calling thread did one at a time
/// on the 80-bit unit, and as the chain does them (binade left or special);
/// blocks, and those walked by the calling thread; pieces summarised, and
/// those whose summary did not apply.
struct pairwise_counts {
  std::uint64_t pairs = 0;
  std::uint64_t scalar_pairs = 0;
  std::uint64_t chain_pairs = 0;
  std::uint64_t blocks = 0;
  std::uint64_t blocks_redone = 0;
  std::uint64_t pieces = 0;
  std::uint64_t pieces_redone = 0;
};
pairwise_counts last_counts();

}  // namespace pairwise_detail

}  // namespace tabfunc
