#include "platform/floating_point.h"

#include <xmmintrin.h>

namespace tabfunc::platform {

namespace {
// The status flags of MXCSR (bits 0-5) record what happened; they are not settings.
constexpr std::uint32_t sse_status_flags = 0x3F;
}  // namespace

void setup_floating_point() {
  std::uint16_t cw = x87_control_word;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  _mm_setcsr(sse_control_word);
}

std::uint16_t read_x87_control_word() {
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

std::uint32_t read_sse_control_word() { return _mm_getcsr() & ~sse_status_flags; }

}  // namespace tabfunc::platform
