#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "func/func.h"
#include "same_bits.h"

/// Stops the run when a property of the code under test fails. libFuzzer keeps
/// the input as a crash; the replay program ends with the message.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : fuzz_fail(#condition, __FILE__, __LINE__))

/// Reports the failed property `what` at `file`:`line` and aborts.
[[noreturn]] inline void fuzz_fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

/// A fresh temporary folder for the whole run (in /dev/shm where there is one
/// and TMPDIR is not set), removed when the process exits normally (a crashed
/// run leaves it behind, with what the input wrote).
std::string make_scratch_folder();
