#pragma once

#include <cstddef>
#include <string>

namespace tabfunc::platform {

/// The longest file name, in bytes, that the system opens: PATH_MAX less its
/// terminating NUL on POSIX (4095 on Linux), _MAX_PATH less one on Windows.
std::size_t longest_file_name();

/// The folder of the person's own files, as the environment names it now:
/// HOME on POSIX, USERPROFILE on Windows; empty where it is not set. Read
/// once, at start-up, and passed down.
std::string home_folder();

}  // namespace tabfunc::platform
