#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/point.h"
#include "number/number_parse.h"

namespace tabfunc {

/// The words that start and the lines that end in a run of text.
struct text_counts {
  std::size_t words = 0;
  /// Line ends: "\r", and "\n" but not after "\r".
  std::size_t breaks = 0;
};

/// Counts the words starting and the lines ending in [first, last);
/// `before` is the byte before `first` (a blank at the start of the text).
text_counts count_text(const char* first, const char* last, char before);

/// How the lines of a chunk hold its words, where the text is read as one
/// point a line: the words before its first line end and after its last
/// (all of them where it holds no line end), and whether every line that
/// begins and ends inside it holds none or two.
struct line_shape {
  std::size_t head_words = 0;
  std::size_t tail_words = 0;
  bool has_break = false;
  bool inner_lines_hold_pairs = true;
};

/// A run of text cut at white space, whose words are converted on one
/// thread into the numbers `first_number` on of a table (number k is the
/// point k / 2's x or y).
struct chunk {
  const char* first = nullptr;
  const char* last = nullptr;
  text_counts seen;
  std::size_t first_number = 0;
  /// The word where its conversion stopped, that is no number, and why.
  std::string_view bad;
  number_error error = number_error::none;
  /// Filled by convert_lines only.
  line_shape lines;
};

/// Cuts [first, last) into the chunks of about `chunk_chars` that
/// platform::slice_count gives for `threads`, each end moved on to white
/// space so that no word is cut (a slice left empty is dropped), and counts
/// their words and lines on up to `threads` threads; `before` is the byte
/// before `first`.
std::vector<chunk> cut_into_chunks(const char* first, const char* last, char before,
                                   std::size_t chunk_chars, unsigned threads);

/// Converts the words of `c` into the numbers `c.first_number` on, below
/// `limit`, writing them into `pts`; stops at the first word that is no
/// number (c.bad, c.error).
void convert(chunk& c, std::size_t limit, point* pts);

/// The same for a text read as one point a line, which also fills c.lines;
/// stops, too, at the first line inside the chunk that holds a number of
/// words other than none or two (c.lines.inner_lines_hold_pairs false).
void convert_lines(chunk& c, point* pts);

/// Carries the words of the line still open before a chunk over the chunk
/// of this shape: false where a line that ends in it holds other than none
/// or two words.
bool carry_line(std::size_t& open_words, const line_shape& shape);

}  // namespace tabfunc
