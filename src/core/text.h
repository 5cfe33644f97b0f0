#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabfunc {

/// The white space that separates words, in table files and at the menu
/// alike: blank, tab, line feed, carriage return, vertical tab, form feed.
/// Takes an int so that a stream's peek() (which may be EOF) can be asked.
constexpr bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr bool is_sign(int c) { return c == '+' || c == '-'; }

/// Removes one leading sign from `word`; true when it was '-'.
constexpr bool strip_sign(std::string_view& word) {
  if (word.empty() || !is_sign(word.front())) return false;
  const bool negative = word.front() == '-';
  word.remove_prefix(1);
  return negative;
}

/// How many characters of a word or a file name a message quotes.
inline constexpr std::size_t brief_chars = 60;

/// Bytes enough for a brief quote: brief() of the first brief_bytes bytes of
/// a text is brief() of the whole text (brief_chars characters of at most four
/// bytes each, and one byte more to show that more follows). A reader may
/// keep this much of a word and drop the rest.
inline constexpr std::size_t brief_bytes = 4 * brief_chars + 1;

/// The UTF-8 byte order mark, with which editors on Windows start a file.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// `text` as a message may show it: its first brief_chars characters, then
/// "..." where it was longer; every byte that could act on a terminal rather
/// than show (control characters, DEL, NUL, bytes of no valid UTF-8 sequence,
/// the UTF-8 C1 controls, marks that show nothing or reorder the line such as
/// the byte order mark) written as escapes ("\x1b"). Printable UTF-8 (accented
/// or Cyrillic names) and the backslashes of Windows paths show as they are.
std::string brief(std::string_view text);

/// brief(`text`) between single quotes, as a message quotes a word.
std::string quoted(std::string_view text);

}  // namespace tabfunc
