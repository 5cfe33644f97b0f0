#pragma once

namespace tabfunc {

/// The fast path behind format_number (number_format.h). Writes `v` exactly as
/// format_number_general would with an exponent of at least `exponent_digits` digits (2 or 3), and
/// returns the end of what it wrote, but only when it can prove the six-digit rounding with exact
/// integer arithmetic: zeros, infinities, nan, and every double with
/// 2^-73 <= |v| < 2^64 (about 1.06e-22 to 1.8e19). For every other value it
/// writes nothing and returns nullptr, and the caller must use the general path.
char* try_format_number_fast(char* first, double v, int exponent_digits);

}  // namespace tabfunc
