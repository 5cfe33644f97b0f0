#include "platform/floating_point.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(FloatingPoint, RunsWithTheControlWordsSetUp) {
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
