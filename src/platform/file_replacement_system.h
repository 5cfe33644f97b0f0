#pragma once

// What file_replacement asks of the system, one file per system:
// file_replacement_posix.cpp and file_replacement_win32.cpp, chosen by the
// build. Only file_replacement.cpp includes this.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tabfunc::platform::replacement {

/// What a name stands for, as far as replacing it goes.
struct target_info {
  bool replaceable = false;  ///< a regular file, or a name not in use, that can be looked up
  bool existing = false;
  /// 0, or the errno value with which the system refuses this process the
  /// right to write the existing file (a read-only file): opening it for
  /// writing would fail so, and replacing it must not get past that.
  int write_refusal = 0;
  std::string path;  ///< the file to replace: the end of the name's symbolic links
  unsigned long mode = 0, owner = 0, group = 0;  ///< of the existing file, on POSIX
};

target_info look_up(const std::string& name);

/// Where the name part of `path` begins.
std::size_t name_start(const std::string& path);

std::uint64_t process_id();

/// Creates `path`, which must not exist yet, for writing: a descriptor, or
/// -1 with errno set. A new file gets what the umask leaves of 0666; a
/// replacement of an existing file stays private until it has the old
/// file's bits.
int open_exclusive(const std::string& path, bool existing);

/// Gives the new file `fd` the owner, as far as the system lets, and the
/// permission bits of `old`; false where the bits cannot be kept.
bool keep_owner_and_bits(int fd, const target_info& old);

std::FILE* open_stream(int fd);
void close_descriptor(int fd);
void remove_file(const std::string& path);

/// Renames `from` over `to` in one step: 0, or an errno value (EACCES where
/// the folder refuses it for want of permission).
int rename_over(const std::string& from, const std::string& to);

/// Runs `step` with the clean-up signals held back, so that a temporary
/// file is made or done with, and the clean-up armed or disarmed, at once.
void with_signals_held(const std::function<void()>& step);

/// Removes `path` should a signal end the program before disarm_cleanup;
/// false where no such clean-up can be armed.
bool arm_cleanup(const std::string& path);
void disarm_cleanup();

}  // namespace tabfunc::platform::replacement
