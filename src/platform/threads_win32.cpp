/*
 * Takes the standard library's processor count, its 0 (unknown) becoming 1.
 */
#include "platform/threads.h"

#include <thread>

namespace tabfunc::platform {

unsigned usable_processors() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads == 0 ? 1 : threads;
}

}  // namespace tabfunc::platform
