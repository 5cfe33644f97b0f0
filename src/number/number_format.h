#pragma once

#include <cstddef>
#include <string>

namespace tabfunc {

/// The least number of digits an exponent is written with. Only these two
/// widths exist, so no width can outgrow the room of max_number_chars.
enum class exponent_width : unsigned char { two = 2, three = 3 };

/// How numbers look in a written table file: general notation with six
/// significant digits (printf's %g), and an exponent of at least `exponent`
/// digits.
struct number_format {
  exponent_width exponent = exponent_width::three;

  /// The width as a count of digits.
  int exponent_digits() const { return static_cast<int>(exponent); }
};

/// The format for a value of the "PRINTF_EXPONENT_DIGITS" setting (nullptr when
/// it is not set): two exponent digits when its first character is 0, 1 or 2,
/// three otherwise.
number_format number_format_for_setting(const char* setting);

/// Room enough for any number format_number writes ("-1.23457e+308" and the like).
inline constexpr std::size_t max_number_chars = 32;

/// Writes `v` at `first` as %g with 6 significant digits, the exponent widened
/// to `fmt.exponent_digits()`: 0.5, 2, 1.23457e+006, 1e-005, -0, inf, -inf, and
/// nan without a sign. Writes at most max_number_chars characters and returns
/// the end of what it wrote. Most values take an exact integer fast path
/// (number_format_fast.h); the others go through format_number_general.
char* format_number(char* first, double v, number_format fmt);

/// The reference for format_number: the same characters, always produced
/// through std::to_chars (general, precision 6) with the exponent widened
/// afterwards. format_number must agree with it byte for byte on every double;
/// it is public so that the two can be compared.
char* format_number_general(char* first, double v, number_format fmt);

/// Appends `v` to `out` as format_number writes it.
void append_number(std::string& out, double v, number_format fmt);

/// `v` as format_number writes it, for a message.
std::string number_text(double v, number_format fmt);

}  // namespace tabfunc
