#include "func/pairwise_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "func/pairwise_kernel.h"
#include "platform/double_bits.h"
#include "platform/floating_point.h"

namespace tabfunc {

namespace pairwise_detail {

namespace {

constexpr std::int64_t two52 = std::int64_t{1} << 52;
constexpr std::int64_t two53 = std::int64_t{1} << 53;
constexpr std::int64_t no_units = std::numeric_limits<std::int64_t>::min();

thread_local pairwise_counts counts;

// 2^k for k in the normal range of double.
double pow2(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// 2^k for |k| up to 2046, exact in the 80-bit format.
long double pow2l(int k) { return static_cast<long double>(pow2(k / 2)) * pow2(k - k / 2); }

// The nearest whole number, ties to even, under the rounding the control
// word was checked to hold; INT64_MIN (the x87 "integer indefinite") where v
// is NaN or out of range, the invalid exception being masked.
std::int64_t round_to_int64(long double v) {
  std::int64_t r;
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
}

// One step of the chain as the chain does it.
double chain_step(double s, long double x, double y) { return static_cast<double>(s + x * y); }

// The vector kernel in use, the largest |a * y| its scan and its single
// chunks take, and the largest finite |y| of the table.
struct vector_unit {
  chunk_kernel scan;
  chunk_filler fill;
  double scan_bound;
  double fill_bound;
  double y_max;
};

// What the binade of the running sum makes of row i's abscissa: the factor
// that turns a product into grid units, x times it, and for the vector
// kernel a = sign * x * 2^(52 - e), where that is an exact double, with a
// bound on |round(a * y)| over the row.
struct row_scale {
  long double xc;
  double a;
  double bound;
  bool vector;
  bool scan;
};

row_scale scale_row(const binade& b, long double x, const vector_unit& unit) {
  const long double scale = pow2l(63 - b.e);
  const long double xc = x * (b.negative ? -scale : scale);
  const long double al = xc * 0x1p-11L;
  const auto a = static_cast<double>(al);
  // Above |a| * y_max however that product rounds, and above the half that
  // rounding to a whole number may add.
  const double bound = std::fabs(a) * unit.y_max * (1 + 0x1p-50) + 1;
  // Equal only where a is finite and the rounding to double lost nothing.
  const bool exact = static_cast<long double>(a) == al && a - a == 0;
  return {xc, a, bound, exact && bound <= unit.fill_bound, exact && bound <= unit.scan_bound};
}

}  // namespace

std::optional<binade> binade_of(double s) {
  const std::optional<platform::binary_fraction> f = platform::split_double(s);
  if (!f || !f->normal()) return std::nullopt;
  // |s| = significand * 2^exponent with the significand in [2^52, 2^53).
  return binade{std::signbit(s), f->exponent + 52, static_cast<std::int64_t>(f->significand)};
}

double value_of(const binade& b) {
  const auto bits = (static_cast<std::uint64_t>(b.negative) << 63) |
                    (static_cast<std::uint64_t>(b.e + 1023) << 52) |
                    (static_cast<std::uint64_t>(b.m) & ((std::uint64_t{1} << 52) - 1));
  return std::bit_cast<double>(bits);
}

std::int64_t grid_units(const binade& b, long double p) {
  const long double unit = pow2l(63 - b.e);
  return round_to_int64(p * (b.negative ? -unit : unit));
}

bool step_in_binade(binade& b, std::int64_t q) {
  if (q == no_units) return false;
  // s + p is T = 2048 m + q grid units; it rounds on this grid only while T
  // is in [2^63, 2^64). Below 2^63 the grid is finer, and a new m of 2^52
  // can then be wrong.
  if (q < -((b.m - two52) << 11)) return false;
  // Rounding T to a multiple of 2048 is m + round(q / 2048), halves up; an
  // exact half is a tie of the whole sum, which goes to the even m, and
  // 2048 m being even, q alone tells it.
  std::int64_t next = b.m + (q >> 11) + ((q >> 10) & 1);
  if ((q & 2047) == 1024) next &= ~std::int64_t{1};
  if (next >= two53) return false;
  b.m = next;
  return true;
}

pairwise_counts last_counts() { return counts; }

namespace {

// The sequence of pairs, row by row, is cut into blocks: a run of whole
// rows where rows are short, otherwise a segment of one row.

struct block_range {
  std::size_t row_begin;
  std::size_t row_end;
  std::size_t col_begin;
  std::size_t col_end;
};

class block_plan {
 public:
  block_plan(std::size_t n, std::size_t block_pairs)
      : n_(n),
        block_pairs_(std::max<std::size_t>(block_pairs, 1)),
        rows_per_block_(n >= block_pairs_ ? 1 : block_pairs_ / n),
        segments_per_row_(n >= block_pairs_ ? (n + block_pairs_ - 1) / block_pairs_ : 1) {}

  std::size_t block_pairs() const { return block_pairs_; }

  std::size_t blocks() const {
    if (segments_per_row_ > 1) return n_ * segments_per_row_;
    return (n_ + rows_per_block_ - 1) / rows_per_block_;
  }

  block_range range(std::size_t b) const {
    if (segments_per_row_ > 1) {
      const std::size_t row = b / segments_per_row_;
      const std::size_t col = b % segments_per_row_ * block_pairs_;
      return {row, row + 1, col, std::min(n_, col + block_pairs_)};
    }
    const std::size_t row = b * rows_per_block_;
    return {row, std::min(n_, row + rows_per_block_), 0, n_};
  }

 private:
  std::size_t n_;
  std::size_t block_pairs_;
  std::size_t rows_per_block_;
  std::size_t segments_per_row_;
};

// The chain over one row's columns [j, end) from the running sum s: inside a
// binade by the integer significand, in vector chunks where the kernel can
// vouch for them, one pair at a time on the 80-bit unit otherwise, and as
// the chain itself wherever the binade is left or s is special.
double walk_row(double s, const point* pts, std::size_t i, std::size_t j, std::size_t end,
                const vector_unit& unit) {
  const long double x = pts[i].x;
  while (j < end) {
    std::optional<binade> b = binade_of(s);
    if (!b) {
      s = chain_step(s, x, pts[j].y);
      ++j;
      ++counts.chain_pairs;
      continue;
    }
    const row_scale scale = scale_row(*b, x, unit);
    bool left = false;
    while (j < end && !left) {
      if (scale.scan && end - j >= chunk_pairs) {
        // The chunks may move m by at most this much either way; a step
        // that keeps m + round(q / 2048) >= 2^52 + 1 keeps T >= 2^63.
        const auto low_limit = static_cast<double>(two52 + 1 - b->m);
        const auto high_limit = static_cast<double>(two53 - 1 - b->m);
        const chunk_scan r =
            unit.scan(&pts[j].x, end - j, scale.a, scale.bound, 0, low_limit, high_limit, 0, 0);
        b->m += static_cast<std::int64_t>(r.offset);
        j += r.pairs;
      }
      const std::size_t stop = std::min(end, j + chunk_pairs);
      // A chunk the kernel refused: its safe lanes still give the increment
      // where the new m stays clear of the binade's ends, and the others
      // are stepped on the 80-bit unit.
      std::int64_t nearest[chunk_pairs];
      const std::uint32_t safe =
          scale.vector && stop - j == chunk_pairs ? unit.fill(&pts[j].x, scale.a, nearest) : 0;
      for (std::size_t lane = 0; j < stop; ++j, ++lane) {
        if (((safe >> lane) & 1) != 0) {
          const std::int64_t next = b->m + nearest[lane];
          if (next > two52 && next < two53) {
            b->m = next;
            continue;
          }
        }
        if (!step_in_binade(*b, round_to_int64(scale.xc * pts[j].y))) {
          left = true;
          break;
        }
        ++counts.scalar_pairs;
      }
    }
    s = value_of(*b);
    if (left) {
      s = chain_step(s, x, pts[j].y);
      ++j;
      ++counts.chain_pairs;
    }
  }
  return s;
}

// Calls visit(row, first column, end column) for the pairs [k, end) of the
// block, counted row by row from its start.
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

std::size_t pairs_of(const block_range& r) {
  return (r.row_end - r.row_begin) * (r.col_end - r.col_begin);
}

double chain_over(double s, const point* pts, const block_range& r, std::size_t k,
                  std::size_t end) {
  for_segments(r, k, end, [&](std::size_t i, std::size_t j, std::size_t j_end) {
    const long double x = pts[i].x;
    for (; j < j_end; ++j) s = chain_step(s, x, pts[j].y);
  });
  counts.chain_pairs += end - k;
  return s;
}

// Where the binade changes at nearly every step the walk costs more than
// the chain: after a window with many chain steps the plain chain takes
// over for a stretch that doubles while the data stay hard, and the walk
// tries again on a short window between stretches.
class paced_walker {
 public:
  explicit paced_walker(const vector_unit& unit) : unit_(unit) {}

  double walk(double s, const point* pts, const block_range& r, std::size_t k, std::size_t end) {
    for_segments(r, k, end, [&](std::size_t i, std::size_t j, std::size_t j_end) {
      while (j < j_end) {
        const std::size_t window = plain_span_ > first_plain_span ? probe_window : easy_window;
        const std::size_t take = std::min(j_end - j, plain_left_ > 0 ? plain_left_ : window);
        if (plain_left_ > 0) {
          const long double x = pts[i].x;
          for (std::size_t c = j; c < j + take; ++c) s = chain_step(s, x, pts[c].y);
          counts.chain_pairs += take;
          plain_left_ -= take;
        } else {
          const std::uint64_t chain_before = counts.chain_pairs;
          const std::uint64_t scalar_before = counts.scalar_pairs;
          s = walk_row(s, pts, i, j, j + take, unit_);
          // A step out of the binade costs a few chain steps, one on the
          // 80-bit unit about half of one.
          if ((counts.chain_pairs - chain_before) * 8 + (counts.scalar_pairs - scalar_before) * 2 >
              take) {
            plain_left_ = plain_span_;
            plain_span_ = std::min(plain_span_ * 2, max_plain_span);
          } else {
            plain_span_ = first_plain_span;
          }
        }
        j += take;
      }
    });
    return s;
  }

 private:
  static constexpr std::size_t easy_window = 8192;
  static constexpr std::size_t probe_window = 1024;
  static constexpr std::size_t first_plain_span = 4096;
  static constexpr std::size_t max_plain_span = std::size_t{1} << 18;
  const vector_unit& unit_;
  std::size_t plain_left_ = 0;
  std::size_t plain_span_ = first_plain_span;
};

// The effect on m of a run of pairs [begin, end) of a block that stays in
// one binade, worked out before the true m at its start is known. Every
// step adds an increment that depends on the product alone, except that a
// tie clears the low bit of the new m: so the two parities of the start
// give offsets that agree up to the first tie and differ by `delta` after
// it. `offset` and the bounds are those of an even start.
struct piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  // A stretch too short to summarise, left to the walk.
  bool walk = false;
  bool negative = false;
  int e = 0;
  std::int64_t offset = 0;
  bool tied = false;
  std::int64_t delta = 0;
  // Before and after the first tie: the least m + floor(q / 2048) - m0
  // (which must keep T >= 2^63) and the greatest new m - m0.
  std::int64_t low_before = big;
  std::int64_t high_before = -big;
  std::int64_t low_after = big;
  std::int64_t high_after = -big;

  static constexpr std::int64_t big = std::int64_t{1} << 60;
};

// Offsets beyond this cannot stay in a binade.
constexpr std::int64_t offset_limit = two52;

// A piece shorter than this is not worth its summary: it joins the walk.
constexpr std::size_t min_piece = 64;

// Pieces a block may have; the rest of a block cut finer is walked. This
// bounds the memory of the ring.
constexpr std::size_t max_pieces = 4096;

// Cuts a block into pieces, each for the binade that the guessed running
// sum s is in at its start, up to the step where the guessed chain leaves
// that binade: that step is left between the pieces. The pieces hold
// whatever the guess; only their cuts follow it.
void summarise(const point* pts, const block_range& r, double s, const vector_unit& unit,
               std::vector<piece>& pieces) {
  pieces.clear();
  const std::size_t width = r.col_end - r.col_begin;
  const std::size_t length = pairs_of(r);
  std::size_t k = 0;
  // The open piece, its guessed binade and m at its start; a piece goes on
  // over the end of a row.
  bool open = false;
  binade guess{};
  std::int64_t m0 = 0;
  while (k < length) {
    if (!open && pieces.size() + 1 >= max_pieces) {
      piece& rest = pieces.emplace_back();
      rest.begin = k;
      rest.end = length;
      rest.walk = true;
      return;
    }
    const std::size_t row = r.row_begin + k / width;
    const long double x = pts[row].x;
    // Column of pair k within this row, by unsigned arithmetic.
    const std::size_t to_column = r.col_begin + k % width - k;
    const std::size_t row_end = std::min(length, k - k % width + width);
    if (!open) {
      const std::optional<binade> b = binade_of(s);
      if (!b) {
        s = chain_step(s, x, pts[k + to_column].y);
        ++k;
        continue;
      }
      guess = *b;
      m0 = b->m;
      piece& p = pieces.emplace_back();
      p.begin = k;
      p.negative = b->negative;
      p.e = b->e;
      open = true;
    }
    piece& p = pieces.back();
    const row_scale scale = scale_row(guess, x, unit);
    while (k < row_end && open) {
      std::int64_t& low = p.tied ? p.low_after : p.low_before;
      std::int64_t& high = p.tied ? p.high_after : p.high_before;
      if (scale.scan && row_end - k >= chunk_pairs) {
        // The guessed m is m0 + offset + shift; the chunks keep it inside.
        const std::int64_t shift = guess.m - m0 - p.offset;
        const std::int64_t low_limit = std::max(-offset_limit, two52 + 1 - m0 - shift);
        const std::int64_t high_limit = std::min(offset_limit, two53 - 1 - m0 - shift);
        const chunk_scan c = unit.scan(
            &pts[k + to_column].x, row_end - k, scale.a, scale.bound, static_cast<double>(p.offset),
            static_cast<double>(low_limit), static_cast<double>(high_limit),
            static_cast<double>(piece::big), static_cast<double>(high));
        if (c.pairs > 0) {
          const auto offset = static_cast<std::int64_t>(c.offset);
          guess.m += offset - p.offset;
          p.offset = offset;
          // round(q / 2048) is the kernel's whole number; its floor is at
          // most one less.
          low = std::min(low, static_cast<std::int64_t>(c.low) - 1);
          high = static_cast<std::int64_t>(c.high);
          k += c.pairs;
        }
      }
      const std::size_t stop = std::min(row_end, k + chunk_pairs);
      std::int64_t nearest[chunk_pairs];
      const std::uint32_t safe = scale.vector && stop - k == chunk_pairs
                                     ? unit.fill(&pts[k + to_column].x, scale.a, nearest)
                                     : 0;
      for (std::size_t lane = 0; k < stop; ++k, ++lane) {
        if (((safe >> lane) & 1) != 0) {
          const std::int64_t next = guess.m + nearest[lane];
          if (next > two52 && next < two53) {
            // As in a chunk: no tie, and floor(q / 2048) at most one less.
            std::int64_t& step_low = p.tied ? p.low_after : p.low_before;
            std::int64_t& step_high = p.tied ? p.high_after : p.high_before;
            step_low = std::min(step_low, p.offset + nearest[lane] - 1);
            guess.m = next;
            p.offset += nearest[lane];
            step_high = std::max(step_high, p.offset);
            continue;
          }
        }
        const std::int64_t q = round_to_int64(scale.xc * pts[k + to_column].y);
        binade next_guess = guess;
        if (!step_in_binade(next_guess, q)) {
          open = false;
          break;
        }
        guess = next_guess;
        std::int64_t& step_low = p.tied ? p.low_after : p.low_before;
        step_low = std::min(step_low, p.offset + (q >> 11));
        std::int64_t next = p.offset + (q >> 11) + ((q >> 10) & 1);
        if ((q & 2047) == 1024) {
          if (!p.tied) {
            p.tied = true;
            // An odd start clears where an even one keeps, and back.
            p.delta = (next & 1) != 0 ? 1 : -1;
          }
          next &= ~std::int64_t{1};
        }
        std::int64_t& step_high = p.tied ? p.high_after : p.high_before;
        step_high = std::max(step_high, next);
        p.offset = next;
      }
    }
    p.end = k;
    if (!open && p.end - p.begin < min_piece) {
      // Short pieces join the walk, with the steps between them.
      p.walk = true;
      if (pieces.size() >= 2 && pieces[pieces.size() - 2].walk) {
        pieces[pieces.size() - 2].end = p.end;
        pieces.pop_back();
      }
    }
    if (!open) {
      // The step that leaves the binade, from the guessed sum.
      s = chain_step(value_of(guess), x, pts[k + to_column].y);
      ++k;
    }
  }
}

// Applies a piece to the true running sum s at its start; false where it
// does not describe it (another binade, or the chain leaves the binade
// inside the piece).
bool apply(const piece& p, double& s) {
  std::optional<binade> b = binade_of(s);
  if (!b || b->negative != p.negative || b->e != p.e) return false;
  const std::int64_t shift = p.tied && (b->m & 1) != 0 ? p.delta : 0;
  const std::int64_t low = std::min(p.low_before, p.low_after + shift);
  const std::int64_t high = std::max(p.high_before, p.high_after + shift);
  if (b->m + low < two52 || b->m + high >= two53) return false;
  b->m += p.offset + shift;
  s = value_of(*b);
  return true;
}

// The chain's running sum at the start of each block, roughly: the
// products summed in long double, without the chain's roundings.
class start_estimate {
 public:
  start_estimate(std::span<const point> pts, std::size_t block_pairs)
      : pts_(pts), block_pairs_(block_pairs) {
    long double y = 0;
    std::size_t next = 0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
      if (j == next) {
        column_sums_.push_back(y);
        next += block_pairs;
      }
      y += pts[j].y;
    }
    total_y_ = y;
  }

  // Blocks must be asked for in order.
  long double at(const block_range& r) {
    for (; row_ < r.row_begin; ++row_) rows_x_ += pts_[row_].x;
    const long double within =
        r.col_begin == 0 ? 0 : pts_[r.row_begin].x * column_sums_[r.col_begin / block_pairs_];
    return rows_x_ * total_y_ + within;
  }

 private:
  std::span<const point> pts_;
  std::size_t block_pairs_;
  std::vector<long double> column_sums_;
  long double total_y_ = 0;
  long double rows_x_ = 0;
  std::size_t row_ = 0;
};

vector_unit pick_unit(std::span<const point> pts, bool avx2) {
  double y_max = 0;
  for (const point& p : pts) {
    const double y = std::fabs(p.y);
    if (y > y_max && y - y == 0) y_max = y;
  }
  if (avx2 && avx2_available()) {
    return {scan_chunks_avx2, fill_chunk_avx2, fma_scan_bound, fma_product_bound, y_max};
  }
  return {scan_chunks_plain, fill_chunk_plain, plain_product_bound, plain_product_bound, y_max};
}

// Hands progress on at about every thousandth of the work.
class progress_feed {
 public:
  progress_feed(const progress_callback& report, std::uint64_t total)
      : report_(report), total_(total), step_(total / 1000 + 1) {}

  void at(std::uint64_t done) {
    if (!report_ || done < next_) return;
    report_(done, total_);
    next_ = done + step_;
  }

 private:
  const progress_callback& report_;
  std::uint64_t total_;
  std::uint64_t step_;
  std::uint64_t next_ = 0;
};

// Blocks of about a 32nd of each thread's share: large enough that waking
// the stitcher is rare, small enough to share the work out evenly.
std::size_t block_pairs_for(std::size_t n, const pairwise_options& options) {
  if (options.block_pairs != 0) return options.block_pairs;
  const std::uint64_t share =
      static_cast<std::uint64_t>(n) * n / (std::uint64_t{std::max(options.threads, 1u)} * 32);
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(share, std::uint64_t{1} << 16, std::uint64_t{1} << 22));
}

double sum_alone(std::span<const point> pts, const vector_unit& unit,
                 const pairwise_options& options) {
  const progress_callback& report = options.progress;
  const block_plan plan(pts.size(), block_pairs_for(pts.size(), options));
  const std::uint64_t total = static_cast<std::uint64_t>(pts.size()) * pts.size();
  progress_feed feed(report, total);
  paced_walker walker(unit);
  double s = 0;
  std::uint64_t done = 0;
  for (std::size_t b = 0; b < plan.blocks(); ++b) {
    const block_range r = plan.range(b);
    s = walker.walk(s, pts.data(), r, 0, pairs_of(r));
    done += pairs_of(r);
    feed.at(done);
  }
  counts.blocks = plan.blocks();
  return s;
}

// Workers summarise blocks in order of their start, each from the running
// sum its estimate gives, into a ring; the calling thread stitches them in
// order with the true running sum: the steps between pieces as the chain,
// each piece by its summary where that applies and by the walk otherwise.
// After blocks that had to be walked, the next ones are left to the walk
// too, a stretch that doubles while summaries keep failing.
class parallel_sum {
 public:
  parallel_sum(std::span<const point> pts, const vector_unit& unit, const pairwise_options& options)
      : pts_(pts),
        unit_(unit),
        plan_(pts.size(), block_pairs_for(pts.size(), options)),
        estimate_(pts, plan_.block_pairs()),
        ring_(std::size_t{options.threads} * 4),
        spare_(options.threads),
        threads_(options.threads) {
    // Every piece list is had here, in the calling thread, at the most
    // pieces a block can take: the workers never allocate, so running out
    // of memory is the caller's std::bad_alloc, before any thread starts.
    for (slot& it : ring_) it.pieces.reserve(max_pieces);
    for (std::vector<piece>& pieces : spare_) pieces.reserve(max_pieces);
  }

  double run(const progress_callback& report) {
    const std::size_t blocks = plan_.blocks();
    const std::uint64_t total = static_cast<std::uint64_t>(pts_.size()) * pts_.size();
    progress_feed feed(report, total);
    paced_walker walker(unit_);
    std::vector<std::jthread> workers;
    // Destroyed before the workers are joined, also when the stitching
    // throws (a progress callback may): stops them.
    const stopper stop_workers(*this);
    for (unsigned t = 0; t < threads_; ++t) {
      workers.emplace_back([this, t] { work(spare_[t]); });
    }

    double s = 0;
    std::uint64_t done = 0;
    std::size_t failures_in_a_row = 0;
    std::uint64_t redone = 0;
    bool wake = false;
    for (std::size_t b = 0; b < blocks; ++b) {
      slot& it = ring_[b % ring_.size()];
      bool ready = true;
      {
        std::unique_lock lock(mutex_);
        if (it.block != b) {
          // While summaries keep failing, a block not summarised yet is
          // walked at once rather than waited for.
          if (failures_in_a_row > 0) {
            ready = false;
          } else {
            stitcher_waits_ = true;
            ready_.wait(lock, [&] { return it.block == b; });
            stitcher_waits_ = false;
          }
        }
      }
      const block_range r = plan_.range(b);
      // How far the estimate is off here, for the guesses of later blocks.
      const long double correction = ready ? s - it.estimate : correction_;
      std::size_t walked = 0;
      if (!ready || !it.summarised) {
        s = walker.walk(s, pts_.data(), r, 0, pairs_of(r));
        walked = pairs_of(r);
      } else {
        std::size_t k = 0;
        counts.pieces += it.pieces.size();
        for (const piece& p : it.pieces) {
          s = chain_over(s, pts_.data(), r, k, p.begin);
          if (p.walk) {
            s = walker.walk(s, pts_.data(), r, p.begin, p.end);
            walked += p.end - p.begin;
          } else if (!apply(p, s)) {
            s = walker.walk(s, pts_.data(), r, p.begin, p.end);
            walked += p.end - p.begin;
            ++counts.pieces_redone;
          }
          k = p.end;
        }
        s = chain_over(s, pts_.data(), r, k, pairs_of(r));
      }
      if (walked * 2 > pairs_of(r)) {
        ++redone;
        ++failures_in_a_row;
      } else {
        failures_in_a_row = 0;
      }
      {
        std::lock_guard lock(mutex_);
        stitched_ = b + 1;
        if (failures_in_a_row > 1) {
          const std::size_t stretch = std::size_t{1}
                                      << std::min<std::size_t>(failures_in_a_row - 2, 12);
          walk_until_ = std::max(walk_until_, b + 1 + stretch);
        }
        if (correction - correction == 0) correction_ = correction;
        wake = workers_waiting_ > 0;
      }
      if (wake) space_.notify_one();
      done += pairs_of(r);
      feed.at(done);
    }
    counts.blocks = blocks;
    counts.blocks_redone = redone;
    return s;
  }

 private:
  class stopper {
   public:
    explicit stopper(parallel_sum& sum) : sum_(sum) {}
    stopper(const stopper&) = delete;
    stopper& operator=(const stopper&) = delete;
    ~stopper() {
      {
        std::lock_guard lock(sum_.mutex_);
        sum_.stop_ = true;
      }
      sum_.space_.notify_all();
    }

   private:
    parallel_sum& sum_;
  };

  struct slot {
    std::size_t block = static_cast<std::size_t>(-1);
    long double estimate = 0;
    bool summarised = false;
    std::vector<piece> pieces;
  };

  // `pieces` is this worker's own list; it trades lists with the ring, all
  // of the same capacity.
  void work(std::vector<piece>& pieces) {
    // A new thread may start with another x87 precision (Windows gives 53
    // bits); the caller's state was checked to be the program's.
    platform::setup_floating_point();
    const std::size_t blocks = plan_.blocks();
    for (;;) {
      std::size_t b = 0;
      long double estimate = 0;
      long double correction = 0;
      bool walked = false;
      {
        std::unique_lock lock(mutex_);
        ++workers_waiting_;
        space_.wait(lock,
                    [&] { return stop_ || next_ >= blocks || next_ < stitched_ + ring_.size(); });
        --workers_waiting_;
        if (stop_ || next_ >= blocks) return;
        b = next_++;
        estimate = estimate_.at(plan_.range(b));
        correction = correction_;
        walked = b < walk_until_;
      }
      if (!walked) {
        summarise(pts_.data(), plan_.range(b), static_cast<double>(estimate + correction), unit_,
                  pieces);
      }
      bool wanted = false;
      {
        std::lock_guard lock(mutex_);
        // A block the stitching has passed (walked without its summary)
        // must not take the slot from a later one.
        if (b < stitched_) continue;
        slot& it = ring_[b % ring_.size()];
        it.estimate = estimate;
        it.summarised = !walked;
        it.pieces.swap(pieces);
        it.block = b;
        wanted = stitcher_waits_ && b == stitched_;
      }
      if (wanted) ready_.notify_one();
    }
  }

  std::span<const point> pts_;
  vector_unit unit_;
  block_plan plan_;
  start_estimate estimate_;
  std::vector<slot> ring_;
  std::vector<std::vector<piece>> spare_;
  unsigned threads_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::size_t next_ = 0;
  std::size_t stitched_ = 0;
  std::size_t walk_until_ = 0;
  long double correction_ = 0;
  bool stop_ = false;
  bool stitcher_waits_ = false;
  unsigned workers_waiting_ = 0;
};

}  // namespace

}  // namespace pairwise_detail

double pairwise_product_sum_fast(std::span<const point> pts, const pairwise_options& options) {
  using namespace pairwise_detail;
  counts = {};
  const std::uint64_t pairs = static_cast<std::uint64_t>(pts.size()) * pts.size();
  counts.pairs = pairs;
  if (platform::read_x87_control_word() != platform::x87_control_word ||
      platform::read_sse_control_word() != platform::sse_control_word) {
    double s = 0;
    for (const point& row : pts) {
      for (const point& col : pts) s = chain_step(s, row.x, col.y);
    }
    counts.chain_pairs = pairs;
    return s;
  }
  if (pts.empty()) return 0;
  if (options.progress) options.progress(0, pairs);
  const vector_unit unit = pick_unit(pts, options.avx2);
  double s = 0;
  if (options.threads <= 1 || pairs < options.parallel_pairs) {
    s = sum_alone(pts, unit, options);
  } else {
    try {
      parallel_sum work(pts, unit, options);
      s = work.run(options.progress);
    } catch (const std::system_error&) {
      // No thread could be started (a process limit): the same sum alone.
      s = sum_alone(pts, unit, options);
    }
  }
  if (options.progress) options.progress(pairs, pairs);
  return s;
}

}  // namespace tabfunc
