#include "platform/cpu_features.h"

namespace tabfunc::platform {

bool has_avx2_fma() {
  // The compiler's runtime checks the processor's feature bits and, through
  // XGETBV, that the system saves the AVX state.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace tabfunc::platform
