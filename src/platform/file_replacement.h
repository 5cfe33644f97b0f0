#pragma once

#include <string>

#include "platform/file_system.h"

namespace tabfunc::platform {

/// A file that replaces the file of a name whole, or not at all, through
/// `files`. The text goes to a new temporary file ".tabfunc-XXXXXX", created
/// exclusively in the folder of the file that the name stands for (the final
/// target where the name is a symbolic link), with that file's permission
/// bits and, as far as the system lets, its owner; commit() syncs it, closes
/// it and renames it over that file in one call, then syncs the folder. The
/// temporary name is short whatever the target's length: it is reached
/// through the open folder. Until the rename the temporary file is removed
/// when the object ends and, on POSIX, when SIGHUP, SIGINT, SIGTERM or
/// SIGXFSZ ends the program on the way (where that signal has its default
/// action).
///
/// Refused (fd() is -1, error() says why, nothing is written) when the name
/// cannot be looked up (too long for the system, a loop of links, a folder
/// on the way missing), when an existing file may not be written by this
/// process (a read-only file), or when the temporary file cannot be made.
///
/// A name is written in place instead, as it stands (in_place()), when it is
/// not a regular file (a device, a FIFO, a terminal), and when its folder
/// refuses the temporary file or the rename for want of permission
/// (folder_refused()). One replacement at a time: the signal clean-up holds
/// one name.
class file_replacement {
 public:
  /// Sets out to replace the file `name` stands for; see in_place() and fd().
  file_replacement(file_system& files, const std::string& name);
  ~file_replacement();
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;

  /// Whether the name is to be written in place rather than replaced.
  bool in_place() const { return in_place_; }
  /// Whether it is so because its folder refused the temporary file or the
  /// rename: a regular file, or a name not in use.
  bool folder_refused() const { return folder_refused_; }

  /// The temporary file's descriptor, open for writing in text mode ("\n" is
  /// the platform's line end); -1 when in_place() or when it could not be
  /// created, for the reason error() gives.
  int fd() const { return fd_; }

  /// The errno value of the last failure; 0 when there was none.
  int error() const { return error_; }

  /// Syncs the temporary file to the disk where `sync` asks, closes it and
  /// renames it over the name's file, then syncs the folder where `sync`
  /// asks: 0, or the errno value of the failure. A failure before the rename
  /// leaves the temporary file gone and the named file as it was; when the
  /// folder refused the rename for want of permission, in_place() is true
  /// afterwards. A failure after it (the folder's sync) has replaced() true.
  int commit(bool sync);

  /// Whether the rename was made.
  bool replaced() const { return replaced_; }
  /// Whether commit() failed at the rename, the file written and synced.
  bool rename_failed() const { return rename_failed_; }

 private:
  void remove_temporary();

  file_system& files_;
  folder folder_;
  std::string temp_name_;
  std::string target_name_;
  int fd_ = -1;
  int error_ = 0;
  bool in_place_ = false;
  bool folder_refused_ = false;
  bool replaced_ = false;
  bool rename_failed_ = false;
  bool cleanup_armed_ = false;
};

}  // namespace tabfunc::platform
