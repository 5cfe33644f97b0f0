#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/func.h"
#include "func/table_file.h"

/// A double as hex-float and decimal, for failure messages.
inline std::string show(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a (%.17g)", v, v);
  return buf;
}

/// Whether two doubles are the same bits: -0 differs from +0, NaN equals NaN.
inline testing::AssertionResult same_bits(double actual, double expected) {
  if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got " << show(actual) << ", expected " << show(expected);
}

/// The written layout of `t`, with three exponent digits.
inline std::string text_of(const func& t) { return format_table(t, platform::number_format{}); }

/// A table as a table file with these points would load.
inline func loaded(std::vector<point> pts) { return func::loaded(std::move(pts)); }

/// Points (x, y) for whole-number abscissae first, first + 1, ... with the given ordinates.
inline std::vector<point> from(int first, std::vector<double> ys) {
  std::vector<point> pts;
  for (double y : ys) pts.push_back({static_cast<double>(first++), y});
  return pts;
}
