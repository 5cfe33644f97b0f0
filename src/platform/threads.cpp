#include "platform/threads.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace platform {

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

}  // namespace

unsigned worker_threads() {
  unsigned threads = usable_processors();
  if (threads == 0) threads = 1;
  if (const char* cap = std::getenv("TABFUNC_THREADS")) {
    unsigned value = 0;
    const char* end = cap + std::strlen(cap);
    const auto [ptr, ec] = std::from_chars(cap, end, value);
    if (ec == std::errc() && ptr == end && value >= 1 && value < threads) threads = value;
  }
  return threads;
}

}  // namespace platform
