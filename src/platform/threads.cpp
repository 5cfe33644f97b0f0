#include "platform/threads.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tabfunc::platform {

namespace {

// The processors the scheduler lets this process use: fewer than the
// machine has under taskset or a container's CPU set.
unsigned usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::thread::hardware_concurrency();
}

constexpr const char* thread_variable = "TABFUNC_THREADS";

// The setting as a count: nullopt unless it is wholly a whole number from 1 up.
std::optional<unsigned> thread_cap(const char* setting) {
  unsigned value = 0;
  const char* end = setting + std::strlen(setting);
  const auto [ptr, ec] = std::from_chars(setting, end, value);
  if (ec != std::errc() || ptr != end || value < 1) return std::nullopt;
  return value;
}

unsigned processors() {
  const unsigned threads = usable_processors();
  return threads == 0 ? 1 : threads;
}

}  // namespace

unsigned worker_threads() {
  const unsigned threads = processors();
  const char* setting = std::getenv(thread_variable);
  const std::optional<unsigned> cap = setting != nullptr ? thread_cap(setting) : std::nullopt;
  return cap && *cap < threads ? *cap : threads;
}

std::optional<unusable_thread_setting> thread_setting_check() {
  const char* setting = std::getenv(thread_variable);
  if (setting == nullptr || thread_cap(setting)) return std::nullopt;
  return unusable_thread_setting{setting, processors()};
}

}  // namespace tabfunc::platform
