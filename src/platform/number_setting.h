#pragma once

#include "number/number_format.h"

namespace tabfunc::platform {

/// The number format that the environment variable "PRINTF_EXPONENT_DIGITS"
/// asks for (see number_format_for_setting).
tabfunc::number_format number_format_from_environment();

}  // namespace tabfunc::platform
