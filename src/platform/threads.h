#pragma once

#include <optional>
#include <string>

namespace tabfunc::platform {

/// How many threads a computation may use: the processors this process may
/// run on, capped by the environment variable TABFUNC_THREADS where that is
/// a whole number from 1 up. At least 1.
unsigned worker_threads();

/// A TABFUNC_THREADS setting that is not a whole number from 1 up ("abc",
/// "2abc", "0", ""), and the count used instead of it.
struct unusable_thread_setting {
  std::string value;
  unsigned used = 1;
};

/// The setting when it is unusable; nullopt when it is usable or not set.
std::optional<unusable_thread_setting> thread_setting_check();

}  // namespace tabfunc::platform
