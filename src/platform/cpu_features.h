#pragma once

namespace tabfunc::platform {

/// Whether this processor and system run AVX2 and FMA code: the processor
/// has both and the system saves the 256-bit registers.
bool has_avx2_fma();

}  // namespace tabfunc::platform
