#pragma once

#include <cstdint>

namespace tabfunc::platform {

/// v rounded to a whole number by the x87 unit under its control word: to
/// nearest with ties to even in the program's floating-point state. Where v
/// is NaN or out of the range of int64 the result is INT64_MIN (the x87
/// "integer indefinite"), the invalid exception being masked.
inline std::int64_t round_to_int64(long double v) {
  std::int64_t r;
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
}

}  // namespace tabfunc::platform
