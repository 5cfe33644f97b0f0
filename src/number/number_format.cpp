/*
 * Writes a double as text, trying the fast path first and falling back on std::to_chars, whose
 * exponent is then widened in place. The helpers that return or extend a string go through the
 * same format_number.
 */
#include "number/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "number/number_format_fast.h"

namespace tabfunc {

number_format number_format_for_setting(const char* setting) {
  number_format fmt;
  // Only the first character counts, so "25" gives two digits just as "2" does, while "3" gives
  // three.
  if (setting != nullptr && setting[0] >= '0' && setting[0] <= '2') {
    fmt.exponent = exponent_width::two;
  }
  return fmt;
}

char* format_number(char* first, double v, number_format fmt) {
  if (char* end = try_format_number_fast(first, v, fmt.exponent_digits())) return end;
  return format_number_general(first, v, fmt);
}

char* format_number_general(char* first, double v, number_format fmt) {
  if (std::isnan(v)) return std::copy_n("nan", 3, first);
  char* last = first + max_number_chars;
  char* end = std::to_chars(first, last, v, std::chars_format::general, 6).ptr;

  // to_chars writes at least two exponent digits, as C does; pad with zeros
  // after the sign up to the width asked for.
  char* e = static_cast<char*>(std::memchr(first, 'e', static_cast<std::size_t>(end - first)));
  // Numbers without an exponent, such as 0.5 or inf, need no padding.
  if (e == nullptr) return end;
  // Skips the 'e' and the sign, which to_chars writes for positive exponents too.
  char* digits = e + 2;
  const int have = static_cast<int>(end - digits);
  if (have >= fmt.exponent_digits()) return end;
  const int pad = fmt.exponent_digits() - have;
  // For 1e-05 at width 3, have is 2 and pad is 1: "05" moves one place right and a zero fills the
  // gap, giving 1e-005. The two ranges can overlap, hence memmove.
  std::memmove(digits + pad, digits, static_cast<std::size_t>(have));
  std::memset(digits, '0', static_cast<std::size_t>(pad));
  return end + pad;
}

void append_number(std::string& out, double v, number_format fmt) {
  char buf[max_number_chars];
  out.append(buf, format_number(buf, v, fmt));
}

std::string number_text(double v, number_format fmt) {
  std::string s;
  append_number(s, v, fmt);
  return s;
}

}  // namespace tabfunc
