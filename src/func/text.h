#pragma once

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

}  // namespace tabfunc
