#include "platform/file_names.h"

#include <climits>
#include <cstdlib>

namespace tabfunc::platform {

// PATH_MAX counts the terminating NUL.
std::size_t longest_file_name() { return PATH_MAX - 1; }

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

}  // namespace tabfunc::platform
