/*
 * Finds a block's rows and columns from its number by arithmetic alone, so no list of blocks is
 * kept.
 */
#include "func/pairwise/plan.h"

#include <cstdint>

namespace tabfunc::pairwise {

// n must be at least 1, as the short-row case divides by it; block_pairs_ must stay declared
// before the two counts computed from it.
block_plan::block_plan(std::size_t n, std::size_t block_pairs)
    : n_(n),
      block_pairs_(std::max<std::size_t>(block_pairs, 1)),
      rows_per_block_(n >= block_pairs_ ? 1 : block_pairs_ / n),
      segments_per_row_(n >= block_pairs_ ? (n + block_pairs_ - 1) / block_pairs_ : 1) {}

std::size_t block_plan::blocks() const {
  if (segments_per_row_ > 1) return n_ * segments_per_row_;
  return (n_ + rows_per_block_ - 1) / rows_per_block_;
}

block_range block_plan::range(std::size_t b) const {
  if (segments_per_row_ > 1) {
    const std::size_t row = b / segments_per_row_;
    // With n = 10 and 4 pairs a block, block 5 is row 1, columns 8 and 9.
    const std::size_t col = b % segments_per_row_ * block_pairs_;
    return {row, row + 1, col, std::min(n_, col + block_pairs_)};
  }
  const std::size_t row = b * rows_per_block_;
  return {row, std::min(n_, row + rows_per_block_), 0, n_};
}

std::size_t block_pairs_for(std::size_t n, const options& options) {
  if (options.block_pairs != 0) return options.block_pairs;
  // For n = 5,000 on 15 threads, 25,000,000 / 480 gives 52,083, raised to 65,536.
  const std::uint64_t share = static_cast<std::uint64_t>(n) * n /
                              (std::uint64_t{std::max(options.threads, 1U)} * blocks_per_share);
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(share, min_block_pairs, max_block_pairs));
}

}  // namespace tabfunc::pairwise
