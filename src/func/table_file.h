#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "func/func.h"
#include "platform/number_format.h"

/// Parses the read layout: a count, then that many abscissa-ordinate pairs,
/// all separated by any white space; what follows the last pair is ignored.
/// The loaded table is func::loaded of the points. Refused, with a reason that
/// names the line, when the count is not wholly a decimal integer, is negative
/// or beyond the 32-bit range, or is more than the text can hold; when a pair
/// is missing; or when a word is not wholly a decimal number (inf, nan and hex
/// are not) or is too large for a double. Too small a number reads as the
/// nearest double, 0 or a subnormal.
outcome parse_table(std::string_view text);

/// The written layout of `t`: per point the abscissa, a blank, the ordinate and
/// "\n", numbers as platform::format_number writes them.
std::string format_table(const func& t, platform::number_format fmt);

/// Reads the whole file `name` into `content`; returns the reason on failure.
[[nodiscard]] std::optional<std::string> read_file(const std::string& name, std::string& content);

/// Writes `t` to the file `name` in the written layout, as format_table gives
/// it, creating the file or emptying it first. Returns the reason when the
/// file cannot be created or wholly written.
[[nodiscard]] std::optional<std::string> write_table(const std::string& name, const func& t,
                                                     platform::number_format fmt);
