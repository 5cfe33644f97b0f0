#include "platform/cpu_features.h"

namespace tabfunc::platform {

bool has_avx2_fma() {
#if defined(__x86_64__)
  // The compiler's runtime checks the processor's feature bits and, through
  // XGETBV, that the system saves the AVX state.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace tabfunc::platform
