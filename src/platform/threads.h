#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tabfunc::platform {

/// The processors the scheduler lets this process use (fewer than the
/// machine has under taskset or a container's CPU set). At least 1.
unsigned usable_processors();

/// A TABFUNC_THREADS setting that is not a whole number from 1 up ("abc",
/// "2abc", "0", ""), and the count used instead of it.
struct unusable_thread_setting {
  std::string value;
  unsigned used = 1;
};

/// The threads the program's computations may use, as the setting
/// TABFUNC_THREADS gives them, and the setting where it cannot be used.
struct thread_setting {
  /// `processors`, capped by the setting where that is a whole number from
  /// 1 up. At least 1.
  unsigned threads = 1;
  /// The setting where it is set but unusable (`threads` is then
  /// `processors`); nullopt where it is usable or not set.
  std::optional<unusable_thread_setting> unusable;
  /// The setting where it is a whole number above the processors, digits
  /// beyond the range of a count among them: `threads` is then the
  /// processors, at least 1.
  std::optional<std::string> above_processors;
  /// Whether above_processors is beyond the range of a count.
  bool beyond_range = false;
};

/// The setting `value` of TABFUNC_THREADS (null where it is not set) on a
/// process that may use `processors` processors.
thread_setting thread_setting_for(const char* value, unsigned processors);

/// TABFUNC_THREADS and usable_processors() as they are now: read once, at
/// start-up, and the count passed down to every computation.
thread_setting thread_setting_from_environment();

/// The threads a computation asked to use `requested` threads runs on, for
/// `parts` pieces of work: `requested`, or usable_processors() where it is
/// 0; never more than `parts`, and at least 1. The one place where 0 means
/// every processor.
unsigned resolve_threads(unsigned requested, std::size_t parts = static_cast<std::size_t>(-1));

}  // namespace tabfunc::platform
