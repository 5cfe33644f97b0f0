#include "func/pairwise/summary.h"

#include <algorithm>
#include <optional>

namespace tabfunc::pairwise {

namespace {

// A piece shorter than this is not worth its summary: it joins the walk.
constexpr std::size_t min_piece = 64;

// Keeps a piece's offset and bounds as the walk steps the guessed m: the
// offset of an even start, the bounds before or after the first tie.
class piece_track {
 public:
  explicit piece_track(piece& p) : p_(p) {}

  std::int64_t offset() const { return p_.offset; }
  offset_range passed() const {
    return {static_cast<double>(piece::big), static_cast<double>(high())};
  }

  void chunks(const chunk_scan& c) {
    if (c.pairs == 0) return;
    p_.offset = static_cast<std::int64_t>(c.offset);
    // round(q / 2048) is the kernel's whole number; its floor is at most
    // one less.
    low() = std::min(low(), static_cast<std::int64_t>(c.low) - 1);
    high() = static_cast<std::int64_t>(c.high);
  }

  void lane(std::int64_t increment) {
    // As in a chunk: no tie, and floor(q / 2048) at most one less.
    low() = std::min(low(), p_.offset + increment - 1);
    p_.offset += increment;
    high() = std::max(high(), p_.offset);
  }

  void step(std::int64_t q) {
    low() = std::min(low(), p_.offset + (q >> 11));
    const std::int64_t next = rounded_step(p_.offset, q);
    if (is_tie(q) && !p_.tied) {
      p_.tied = true;
      // An odd start clears where an even one keeps, and back: the even
      // start's sum before the rounding is odd where the offset before the
      // half is even.
      p_.delta = ((p_.offset + (q >> 11)) & 1) == 0 ? 1 : -1;
    }
    high() = std::max(high(), next);
    p_.offset = next;
  }

 private:
  std::int64_t& low() { return p_.tied ? p_.low_after : p_.low_before; }
  std::int64_t& high() { return p_.tied ? p_.high_after : p_.high_before; }
  std::int64_t high() const { return p_.tied ? p_.high_after : p_.high_before; }

  piece& p_;
};

}  // namespace

void summarise(const point* pts, const block_range& r, double s, const vector_unit& unit,
               std::vector<piece>& pieces) {
  pieces.clear();
  const std::size_t width = r.col_end - r.col_begin;
  const std::size_t length = pairs_of(r);
  std::size_t k = 0;
  // The open piece and its guessed binade; a piece goes on over the end of
  // a row.
  bool open = false;
  binade guess{};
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
      piece& p = pieces.emplace_back();
      p.begin = k;
      p.negative = b->negative;
      p.e = b->e;
      open = true;
    }
    piece& p = pieces.back();
    piece_track track(p);
    k = walk_in_binade(guess, scale_row(guess, x, unit), k + to_column, row_end + to_column, unit,
                       track) -
        to_column;
    if (k == row_end) continue;
    // The guessed chain leaves the binade here.
    open = false;
    p.end = k;
    if (p.end - p.begin < min_piece) {
      // Short pieces join the walk, with the steps between them.
      p.walk = true;
      if (pieces.size() >= 2 && pieces[pieces.size() - 2].walk) {
        pieces[pieces.size() - 2].end = p.end;
        pieces.pop_back();
      }
    }
    // The step that leaves the binade, from the guessed sum.
    s = chain_step(value_of(guess), x, pts[k + to_column].y);
    ++k;
  }
  if (open) pieces.back().end = k;
}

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

}  // namespace tabfunc::pairwise
