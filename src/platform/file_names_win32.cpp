#include "platform/file_names.h"

#include <cstdlib>

#include <stdlib.h>

namespace tabfunc::platform {

// The C runtime's names are bounded by _MAX_PATH, its terminating NUL
// included.
std::size_t longest_file_name() { return _MAX_PATH - 1; }

std::string home_folder() {
  const char* home = std::getenv("USERPROFILE");
  return home != nullptr ? home : "";
}

}  // namespace tabfunc::platform
