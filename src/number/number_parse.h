#pragma once

#include <string_view>

namespace tabfunc {

/// What reading a word as a number of the read layout found wrong.
enum class number_error {
  none,
  not_a_number,  ///< not wholly an optional sign, digits with an optional
                 ///< decimal point, and an optional exponent (inf, nan and hex
                 ///< are not numbers)
  too_large,     ///< beyond the largest double in magnitude
};

/// Reads the whole of `word` as a number of the read layout into `value`, as
/// the nearest double; a number too small for a double reads as 0 (or a
/// subnormal), keeping its sign. `value` is left alone unless it succeeds.
number_error parse_number(std::string_view word, double& value);

/// What reading a word as a count found wrong.
enum class count_error {
  none,
  not_whole,  ///< not wholly an optional sign and decimal digits
  negative,   ///< below zero ("-0" is zero)
  too_large,  ///< beyond the 32-bit range
};

/// Reads the whole of `word` as a count, 0 to INT_MAX, into `value`, which
/// is left alone unless it succeeds.
count_error parse_count(std::string_view word, int& value);

/// Whether `start`, the beginning of a word not yet ended, is no number
/// whatever follows it: a byte that no number of the read layout holds, or
/// a first byte after the sign other than a digit or a decimal point.
bool never_a_number(std::string_view start);

/// Whether `start`, the beginning of a word not yet ended, is no count
/// whatever follows it: a byte other than a digit after the sign.
bool never_a_count(std::string_view start);

}  // namespace tabfunc
