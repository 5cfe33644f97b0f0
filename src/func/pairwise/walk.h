#pragma once

// The walk: the chain over a stretch of pairs, by the binade form where it
// holds, in vector chunks where a kernel can vouch for them, and as the
// chain itself wherever the binade is left or the running sum is special.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/point.h"
#include "func/pairwise/binade.h"
#include "func/pairwise/kernel.h"
#include "func/pairwise/options.h"
#include "func/pairwise/plan.h"
#include "platform/x87_rounding.h"

namespace tabfunc::pairwise {

/// One step of the chain as the chain does it.
inline double chain_step(double s, long double x, double y) {
  return static_cast<double>(s + x * y);
}

/// The vector kernel in use, the largest |a * y| it takes, the largest
/// finite |y| of the table, whether every y is finite (the AVX2 scan takes
/// finite ordinates only), and the table's ordinates one after the other,
/// as the kernels read them.
struct vector_unit {
  chunk_kernel scan;
  chunk_filler fill;
  double bound;
  double y_max;
  bool finite;
  const double* y;
};

/// The kernels for the table whose ordinates `y` holds in their order, which
/// must outlive the unit: AVX2 where `avx2` allows it and the processor has
/// it, the plain ones otherwise.
vector_unit pick_unit(std::span<const double> y, bool avx2);

/// What the binade of the running sum makes of a row's abscissa x: the
/// factor that turns a product into grid units, x times it, and for the
/// vector kernel a = sign * x * 2^(52 - e), where that is an exact double,
/// with a bound on |round(a * y)| over the row.
struct row_scale {
  long double xc;
  double a;
  double bound;
  bool vector;
  bool scan;
};

row_scale scale_row(const binade& b, long double x, const vector_unit& unit);

/// Steps the significand of b through the pairs (x, y[j]) of one row, y the
/// unit's copy of the ordinates, j from `j` to `end`, as the chain would, for as long as the
/// running sum stays in the binade. Returns `end`, or the column whose step would leave the binade
/// (not taken). `track` hears of every step: chunks(scan) after a kernel's run, lane(increment) for
/// one lane of a chunk, step(q) for a step of q grid units on the 80-bit unit; and offset() and
/// passed() give the offset from which it counts and the bounds a scan starts from.
template <class Track>
std::size_t walk_in_binade(binade& b, const row_scale& scale, std::size_t j, std::size_t end,
                           const vector_unit& unit, Track& track) {
  while (j < end) {
    if (scale.scan && end - j >= chunk_pairs) {
      // The chunks may move m by this much either way; a step that keeps
      // m + round(q / 2048) >= 2^52 + 1 keeps T >= 2^63.
      const std::int64_t origin = track.offset();
      const std::int64_t base = b.m - origin;
      const chunk_scan r =
          unit.scan(unit.y + j, end - j, scale.a, scale.bound, static_cast<double>(origin),
                    {static_cast<double>(two52 + 1 - base), static_cast<double>(two53 - 1 - base)},
                    track.passed());
      b.m += static_cast<std::int64_t>(r.offset) - origin;
      track.chunks(r);
      j += r.pairs;
    }
    const std::size_t stop = std::min(end, j + chunk_pairs);
    // A chunk the kernel refused: its safe lanes still give the increment
    // where the new m stays clear of the binade's ends, and the others are
    // stepped on the 80-bit unit.
    std::int64_t nearest[chunk_pairs];
    const std::uint32_t safe = scale.vector && stop - j == chunk_pairs
                                   ? unit.fill(unit.y + j, scale.a, scale.bound, nearest)
                                   : 0;
    for (std::size_t lane = 0; j < stop; ++j, ++lane) {
      if (((safe >> lane) & 1) != 0) {
        const std::int64_t next = b.m + nearest[lane];
        if (next > two52 && next < two53) {
          b.m = next;
          track.lane(nearest[lane]);
          continue;
        }
      }
      // From the unit's ordinates, the same doubles as the points': the
      // copy is the one the kernels keep in the cache (a table of 10^6
      // points is 16 MB, its ordinates alone 8 MB).
      const std::int64_t q = platform::round_to_int64(scale.xc * unit.y[j]);
      if (!step_in_binade(b, q)) return j;
      track.step(q);
    }
  }
  return end;
}

/// The chain itself over the pairs [k, end) of a block, from s.
double chain_over(double s, const point* pts, const block_range& r, std::size_t k, std::size_t end,
                  counts& seen);

/// The walk over stretches of pairs, paced: where the binade changes at
/// nearly every step the walk costs more than the chain, so after a window
/// with many chain steps the plain chain takes over for a stretch that
/// doubles while the data stay hard, and the walk tries again on a short
/// window between stretches. Counts what the calling thread did in `seen`.
class paced_walker {
 public:
  paced_walker(const vector_unit& unit, counts& seen) : unit_(unit), seen_(seen) {}

  /// The running sum after the pairs [k, end) of the block, from s.
  double walk(double s, const point* pts, const block_range& r, std::size_t k, std::size_t end);

 private:
  static constexpr std::size_t easy_window = 8192;
  static constexpr std::size_t probe_window = 1024;
  static constexpr std::size_t first_plain_span = 4096;
  static constexpr std::size_t max_plain_span = std::size_t{1} << 18;
  const vector_unit& unit_;
  counts& seen_;
  std::size_t plain_left_ = 0;
  std::size_t plain_span_ = first_plain_span;
};

}  // namespace tabfunc::pairwise
