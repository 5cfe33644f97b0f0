#pragma once

// What file_replacement asks of the system beyond the file system, one file
// per system: file_replacement_posix.cpp and file_replacement_win32.cpp,
// chosen by the build. Only file_replacement.cpp includes this.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace tabfunc::platform::replacement {

/// Where the name part of `path` begins.
std::size_t name_start(const std::string& path);

std::uint64_t process_id();

/// Runs `step` with the clean-up signals held back, so that a temporary
/// file is made or done with, and the clean-up armed or disarmed, at once.
void with_signals_held(const std::function<void()>& step);

/// Removes `name` from `dir` should a signal end the program before
/// disarm_cleanup; false where no such clean-up can be armed.
bool arm_cleanup(const folder& dir, const std::string& name);
void disarm_cleanup();

}  // namespace tabfunc::platform::replacement
