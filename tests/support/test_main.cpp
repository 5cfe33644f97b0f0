/*
 * Sets up floating point on the main thread before GoogleTest runs the registered tests.
 */
#include <gtest/gtest.h>

#include "platform/floating_point.h"

int main(int argc, char** argv) {
  tabfunc::platform::setup_floating_point();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
