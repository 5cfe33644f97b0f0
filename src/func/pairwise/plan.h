#pragma once

// The block plan: the pairs of the sum, row by row, cut into blocks that
// the walk, the summaries and the stitching take one at a time.

#include <algorithm>
#include <cstddef>

#include "func/pairwise/options.h"

namespace tabfunc::pairwise {

/// The pairs of a block: a run of whole rows where rows are short,
/// otherwise a segment of one row.
struct block_range {
  std::size_t row_begin;
  std::size_t row_end;
  std::size_t col_begin;
  std::size_t col_end;
};

inline std::size_t pairs_of(const block_range& r) {
  return (r.row_end - r.row_begin) * (r.col_end - r.col_begin);
}

/// Calls visit(row, first column, end column) for the pairs [k, end) of the
/// block, counted row by row from its start.
template <class Visit>
void for_segments(const block_range& r, std::size_t k, std::size_t end, Visit visit) {
  const std::size_t width = r.col_end - r.col_begin;
  while (k < end) {
    const std::size_t row = r.row_begin + k / width;
    const std::size_t col = r.col_begin + k % width;
    const std::size_t take = std::min(end - k, width - k % width);
    visit(row, col, col + take);
    k += take;
  }
}

/// The sequence of the n * n pairs, row by row, cut into blocks of about
/// block_pairs (at least 1): whole rows where a row is shorter, otherwise
/// segments of a row, the last one of each row the rest.
class block_plan {
 public:
  block_plan(std::size_t n, std::size_t block_pairs);

  std::size_t block_pairs() const { return block_pairs_; }
  std::size_t blocks() const;
  /// Block b, for b below blocks().
  block_range range(std::size_t b) const;

 private:
  std::size_t n_;
  std::size_t block_pairs_;
  std::size_t rows_per_block_;
  std::size_t segments_per_row_;
};

/// The pairs per block for a table of n points: options.block_pairs where
/// it is set, otherwise a share of the pairs that follows n and
/// options.threads (blocks_per_share), from min_block_pairs to
/// max_block_pairs.
std::size_t block_pairs_for(std::size_t n, const options& options);

}  // namespace tabfunc::pairwise
