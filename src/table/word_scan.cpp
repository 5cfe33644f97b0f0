#include "table/word_scan.h"

#include <algorithm>

#include "core/text.h"
#include "platform/parallel.h"
#include "platform/thread_pool.h"

namespace tabfunc {

namespace {

// White space as a bit, without branches, so that the counting loop below
// runs on vectors: blank, or tab to carriage return.
inline unsigned char space_bit(unsigned char c) {
  return static_cast<unsigned char>(
      static_cast<unsigned>(c == ' ') |
      static_cast<unsigned>(static_cast<unsigned char>(c - '\t') < 5));
}

// Whether `c` ends a line: "\r", or "\n" but not after "\r".
inline unsigned char break_bit(unsigned char prev, unsigned char c) {
  return static_cast<unsigned char>(
      static_cast<unsigned>(c == '\r') |
      (static_cast<unsigned>(c == '\n') & static_cast<unsigned>(prev != '\r')));
}

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The next word of [p, last) after white space, and whether a line ends in
// that white space; p moves past the word (an empty word at the end).
std::string_view next_word(const char*& p, const char* last, bool& crossed_line) {
  crossed_line = false;
  while (p != last && is_space(*p)) {
    crossed_line |= is_line_end(*p);
    ++p;
  }
  const char* start = p;
  while (p != last && !is_space(*p)) ++p;
  return {start, static_cast<std::size_t>(p - start)};
}

// Reads `word` as number k of the table into pts; false, with the reason
// in `c`, where it is none.
bool take_number(chunk& c, std::string_view word, std::size_t k, point* pts) {
  point& at = pts[k / 2];
  const number_error e = parse_number(word, k % 2 == 0 ? at.x : at.y);
  if (e == number_error::none) return true;
  c.bad = word;
  c.error = e;
  return false;
}

}  // namespace

text_counts count_text(const char* first, const char* last, char before) {
  const auto* p = reinterpret_cast<const unsigned char*>(first);
  const auto n = static_cast<std::size_t>(last - first);
  if (n == 0) return {};
  const auto prev = static_cast<unsigned char>(before);
  text_counts c{static_cast<std::size_t>(space_bit(prev) & (space_bit(p[0]) ^ 1u)),
                break_bit(prev, p[0])};
  // Counted in runs of at most 255 bytes in byte-wide sums, which the
  // compiler keeps in vector lanes: many times faster than wide sums.
  for (std::size_t i = 1; i < n;) {
    const std::size_t run = std::min<std::size_t>(n - i, 255);
    unsigned char words = 0;
    unsigned char breaks = 0;
    for (std::size_t k = i; k < i + run; ++k) {
      words = static_cast<unsigned char>(words + (space_bit(p[k - 1]) & (space_bit(p[k]) ^ 1u)));
      breaks = static_cast<unsigned char>(breaks + break_bit(p[k - 1], p[k]));
    }
    c.words += words;
    c.breaks += breaks;
    i += run;
  }
  return c;
}

std::vector<chunk> cut_into_chunks(const char* first, const char* last, char before,
                                   std::size_t chunk_chars, unsigned threads) {
  const auto chars = static_cast<std::size_t>(last - first);
  const std::size_t slices = platform::slice_count(chars, chunk_chars, threads);
  std::vector<chunk> chunks;
  const char* p = first;
  for (std::size_t k = 1; k <= slices && p != last; ++k) {
    const char* end = k == slices ? last : first + k * chunk_chars;
    if (end <= p) continue;
    while (end != last && !is_space(*end)) ++end;
    chunk c;
    c.first = p;
    c.last = end;
    chunks.push_back(c);
    p = end;
  }
  platform::thread_pool::shared().for_each(chunks.size(), threads, [&](std::size_t i) {
    chunk& c = chunks[i];
    c.seen = count_text(c.first, c.last, i == 0 ? before : c.first[-1]);
  });
  return chunks;
}

void convert(chunk& c, std::size_t limit, point* pts) {
  const char* p = c.first;
  bool crossed_line = false;
  for (std::size_t k = c.first_number; k < limit; ++k) {
    const std::string_view word = next_word(p, c.last, crossed_line);
    if (word.empty() || !take_number(c, word, k, pts)) return;
  }
}

void convert_lines(chunk& c, point* pts) {
  const char* p = c.first;
  line_shape& shape = c.lines;
  std::size_t on_line = 0;
  bool crossed_line = false;
  for (std::size_t k = c.first_number;; ++k) {
    const std::string_view word = next_word(p, c.last, crossed_line);
    if (crossed_line) {
      if (!shape.has_break) {
        shape.head_words = on_line;
      } else if (on_line != 0 && on_line != 2) {
        shape.inner_lines_hold_pairs = false;
        return;
      }
      shape.has_break = true;
      on_line = 0;
    }
    if (word.empty()) break;
    if (!take_number(c, word, k, pts)) return;
    if (++on_line > 2) {
      shape.inner_lines_hold_pairs = false;
      return;
    }
  }
  if (!shape.has_break) shape.head_words = on_line;
  shape.tail_words = shape.has_break ? on_line : 0;
}

bool carry_line(std::size_t& open_words, const line_shape& shape) {
  if (!shape.inner_lines_hold_pairs) return false;
  if (!shape.has_break) {
    open_words += shape.head_words;
    return true;
  }
  const std::size_t ended = open_words + shape.head_words;
  open_words = shape.tail_words;
  return ended == 0 || ended == 2;
}

}  // namespace tabfunc
