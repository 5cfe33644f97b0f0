/*
 * Passes the variable's text, or null when it is unset, to number_format_for_setting on each call.
 */
#include "platform/number_setting.h"

#include <cstdlib>

namespace tabfunc::platform {

tabfunc::number_format number_format_from_environment() {
  return tabfunc::number_format_for_setting(std::getenv("PRINTF_EXPONENT_DIGITS"));
}

}  // namespace tabfunc::platform
