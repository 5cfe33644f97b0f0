#include "platform/floating_point.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace tabfunc {

namespace {

// Other settings than the program's, so that the set-up has something to
// undo: 53-bit significand, rounding toward zero, the invalid-operation trap
// unmasked; for SSE rounding up, flush to zero and denormals as zero.
constexpr std::uint16_t other_x87_control_word = 0x0E7E;
constexpr std::uint32_t other_sse_control_word = 0xDFC0;

void load_x87_control_word(std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

void load_sse_control_word(std::uint32_t csr) { __asm__ volatile("ldmxcsr %0" : : "m"(csr)); }

}  // namespace

TEST(FloatingPoint, SetUpReplacesWhateverWasInForce) {
  load_x87_control_word(other_x87_control_word);
  load_sse_control_word(other_sse_control_word);
  EXPECT_EQ(platform::read_x87_control_word(), other_x87_control_word);
  EXPECT_EQ(platform::read_sse_control_word(), other_sse_control_word);
  platform::setup_floating_point();
  EXPECT_EQ(platform::read_x87_control_word(), platform::x87_control_word);
  EXPECT_EQ(platform::read_sse_control_word(), platform::sse_control_word);
}

TEST(FloatingPoint, LongDoubleKeepsSixtyFourBits) {
  // With a 53-bit significand in force, 1 + 2^-60 would round back to 1.
  volatile long double tiny = 0x1p-60L;
  EXPECT_NE(1.0L + tiny, 1.0L);
}

TEST(FloatingPoint, DivisionByZeroDoesNotTrap) {
  volatile long double zero = 0;
  EXPECT_EQ(1.0L / zero, HUGE_VALL);
  EXPECT_NE(zero / zero, zero / zero);
}

}  // namespace tabfunc
