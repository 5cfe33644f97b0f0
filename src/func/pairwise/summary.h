#pragma once

// Summaries of the pieces of a block, worked out on other threads before the
// running sum at the block's start is known, and applied to it once it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/point.h"
#include "func/pairwise/plan.h"
#include "func/pairwise/walk.h"

namespace tabfunc::pairwise {

/// The effect on m of a run of pairs [begin, end) of a block that stays in
/// one binade. Every step adds an increment that depends on the product
/// alone, except that a tie clears the low bit of the new m: so the two
/// parities of the start give offsets that agree up to the first tie and
/// differ by `delta` after it. `offset` and the bounds are those of an even
/// start.
struct piece {
  static constexpr std::int64_t big = std::int64_t{1} << 60;

  std::size_t begin = 0;
  std::size_t end = 0;
  /// A stretch too short to summarise, left to the walk.
  bool walk = false;
  bool negative = false;
  int e = 0;
  std::int64_t offset = 0;
  bool tied = false;
  std::int64_t delta = 0;
  /// Before and after the first tie: the least m + floor(q / 2048) - m0
  /// (which must keep T >= 2^63) and the greatest new m - m0.
  std::int64_t low_before = big;
  std::int64_t high_before = -big;
  std::int64_t low_after = big;
  std::int64_t high_after = -big;
};

/// Pieces a block may have; the rest of a block cut finer is walked. This
/// bounds the memory of the pieces a block needs.
inline constexpr std::size_t max_pieces = 4096;

/// Cuts the block r into pieces, each for the binade that the guessed
/// running sum s is in at its start, up to the step where the guessed chain
/// leaves that binade: that step is left between the pieces. The pieces hold
/// whatever the guess; only their cuts follow it. `pieces` must have room
/// for max_pieces, or for one more than the pairs of r where that is fewer
/// (a piece ends with a pair, the last aside): nothing is allocated.
void summarise(const point* pts, const block_range& r, double s, const vector_unit& unit,
               std::vector<piece>& pieces);

/// Applies a piece to the true running sum s at its start; false, with s
/// unchanged, where the piece does not describe it (another binade, or the
/// chain leaves the binade inside the piece).
bool apply(const piece& p, double& s);

}  // namespace tabfunc::pairwise
