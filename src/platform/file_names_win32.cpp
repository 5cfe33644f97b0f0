#include "platform/file_names.h"

#include <cstdlib>

#include <stdlib.h>
#include <windows.h>

namespace tabfunc::platform {

// The C runtime's names are bounded by _MAX_PATH, its terminating NUL
// included.
std::size_t longest_file_name() { return _MAX_PATH - 1; }

bool file_exists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string home_folder() {
  const char* home = std::getenv("USERPROFILE");
  return home != nullptr ? home : "";
}

}  // namespace tabfunc::platform
