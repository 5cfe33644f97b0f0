#include "platform/console.h"

#include <sstream>

#include <gtest/gtest.h>

TEST(Console, ClearsATerminalWithTheAnsiSequence) {
  std::ostringstream out;
  platform::clear_console(out, true);
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
}

TEST(Console, WritesNothingWhenNotATerminal) {
  std::ostringstream out;
  platform::clear_console(out, false);
  EXPECT_EQ(out.str(), "");
}
