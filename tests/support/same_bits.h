#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "func/func.h"

// Free of GoogleTest, so that the fuzz targets, which are built without it,
// share these comparisons with the tests.
namespace testing {
class AssertionResult;
}

namespace tabfunc {

/// A double as hex-float and decimal, for failure messages.
inline std::string show(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a (%.17g)", v, v);
  return buf;
}

/// What a comparison bit for bit found: true when the two are the same bits;
/// otherwise what differs, in hex-float and decimal. In a GoogleTest check it
/// becomes an assertion with that message (the conversion is defined in
/// test_util.h); elsewhere it is a plain condition.
class bits_verdict {
 public:
  bits_verdict() = default;
  explicit bits_verdict(std::string difference) : difference_(std::move(difference)) {}
  explicit operator bool() const { return difference_.empty(); }
  /// Empty when the bits are the same.
  const std::string& difference() const { return difference_; }
  // Implicit, so that EXPECT_TRUE(same_bits(...)) shows the difference.
  inline operator ::testing::AssertionResult() const;  // NOLINT(google-explicit-constructor)

 private:
  std::string difference_;
};

/// Whether two doubles are the same bits: -0 differs from +0, and a NaN
/// equals a NaN of the same bits.
inline bits_verdict same_bits(double actual, double expected) {
  if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected)) return {};
  return bits_verdict("got " + show(actual) + ", expected " + show(expected));
}

/// Whether two tables are the same bit for bit, fields and points, where
/// func's operator== would call any table with a NaN unequal to itself.
inline bits_verdict same_bits(const func& actual, const func& expected) {
  const auto ps = actual.get_mas();
  const auto qs = expected.get_mas();
  if (ps.size() != qs.size()) {
    return bits_verdict("got " + std::to_string(ps.size()) + " points, expected " +
                        std::to_string(qs.size()));
  }
  // The message is made only for the first difference.
  const auto differ = [](const std::string& what, double u, double v) {
    return bits_verdict(what + ": " + same_bits(u, v).difference());
  };
  if (!same_bits(actual.get_a(), expected.get_a())) {
    return differ("a", actual.get_a(), expected.get_a());
  }
  if (!same_bits(actual.get_b(), expected.get_b())) {
    return differ("b", actual.get_b(), expected.get_b());
  }
  if (!same_bits(actual.get_dx(), expected.get_dx())) {
    return differ("dx", actual.get_dx(), expected.get_dx());
  }
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (!same_bits(ps[i].x, qs[i].x)) {
      return differ("x of point " + std::to_string(i), ps[i].x, qs[i].x);
    }
    if (!same_bits(ps[i].y, qs[i].y)) {
      return differ("y of point " + std::to_string(i), ps[i].y, qs[i].y);
    }
  }
  return {};
}

}  // namespace tabfunc
