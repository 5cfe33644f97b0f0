#include "platform/thread_start.h"

#include <utility>

namespace tabfunc::platform {

// Windows runs a console's Ctrl-C handler on a thread of its own, and no
// system call of the program's is interrupted by it: nothing to block.
std::thread start_thread_without_signals(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace tabfunc::platform
