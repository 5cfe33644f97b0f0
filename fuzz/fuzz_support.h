#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "func/func.h"

/// Stops the run when a property of the code under test fails. libFuzzer keeps
/// the input as a crash; the replay program ends with the message.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : fuzz_fail(#condition, __FILE__, __LINE__))

/// Reports the failed property `what` at `file`:`line` and aborts.
[[noreturn]] inline void fuzz_fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

/// Whether two doubles have the same bits: NaN equals itself, -0 differs from 0.
inline bool same_bits(double u, double v) {
  return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
}

/// Whether two tables are the same bit for bit, fields and points, where
/// func's operator== would call any table with a NaN unequal to itself.
inline bool same_bits(const func& s, const func& t) {
  if (!same_bits(s.get_a(), t.get_a()) || !same_bits(s.get_b(), t.get_b()) ||
      !same_bits(s.get_dx(), t.get_dx()) || s.get_n() != t.get_n()) {
    return false;
  }
  for (std::size_t i = 0; i < s.get_mas().size(); ++i) {
    if (!same_bits(s.get_mas()[i].x, t.get_mas()[i].x) ||
        !same_bits(s.get_mas()[i].y, t.get_mas()[i].y)) {
      return false;
    }
  }
  return true;
}

/// A fresh temporary folder for the whole run, removed when the process exits
/// normally (a crashed run leaves it behind, with what the input wrote).
std::string make_scratch_folder();
