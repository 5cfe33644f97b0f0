#include <process.h>

#include "platform/file_replacement_system.h"

namespace tabfunc::platform::replacement {

std::size_t name_start(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\:");
  return sep == std::string::npos ? 0 : sep + 1;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(_getpid()); }

// No clean-up on a signal: Windows runs a console handler in a thread of its
// own, while the file is still open and cannot be removed.
void with_signals_held(const std::function<void()>& step) { step(); }
bool arm_cleanup(const folder& /*dir*/, const std::string& /*name*/) { return false; }
void disarm_cleanup() {}

}  // namespace tabfunc::platform::replacement
