#pragma once

#include <string_view>

#include "func/func.h"
#include "func/result.h"

namespace tabfunc {

/// Parses the read layout: a count, then that many abscissa-ordinate pairs,
/// all separated by any white space; what follows the last pair is ignored.
/// The loaded table is func::loaded of the points. Refused, with a reason that
/// names the line, when the count is not wholly a decimal integer, is negative
/// or beyond the 32-bit range, or is more than the text can hold; when a pair
/// is missing; or when a word is not wholly a decimal number (inf, nan and hex
/// are not) or is too large for a double. Too small a number reads as the
/// nearest double, 0 or a subnormal.
result<func> parse_table(std::string_view text);

}  // namespace tabfunc
