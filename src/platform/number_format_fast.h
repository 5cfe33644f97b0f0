#pragma once

#include "platform/number_format.h"

namespace platform {

/// The fast path behind format_number, on its own for tests and benchmarks.
/// Writes `v` exactly as format_number_general would and returns the end of
/// what it wrote, but only when it can prove the six-digit rounding with exact
/// integer arithmetic: zeros, infinities, nan, and every double with
/// 2^-73 <= |v| < 2^64 (about 1.06e-22 to 1.8e19). For every other value it
/// writes nothing and returns nullptr, and the caller must use the general path.
char* try_format_number_fast(char* first, double v, number_format fmt);

}  // namespace platform
