/*
 * Counts the processors in the calling thread's affinity mask on Linux; elsewhere, or where that
 * call fails, takes the standard library's count, its 0 (unknown) becoming 1.
 */
#include "platform/threads.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tabfunc::platform {

unsigned usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads;
}

}  // namespace tabfunc::platform
