#pragma once

#include <cstdio>
#include <string>

namespace tabfunc::platform {

/// A file that replaces the file of a name whole, or not at all. The text
/// goes to a new temporary file ".NAME.tabfunc-XXXXXX", created exclusively
/// beside the file that the name stands for (the final target where the name
/// is a symbolic link), with that file's permission bits and, as far as the
/// system lets, its owner; commit() renames it over that file in one call.
/// Until then the temporary file is removed when the object ends and, on
/// POSIX, when SIGHUP, SIGINT, SIGTERM or SIGXFSZ ends the program on the way
/// (where that signal has its default action). Nothing is synced to disk: the
/// guarantee covers a failure of the program or of the write, not a power loss.
///
/// An existing file that this process may not write (a read-only file) is
/// refused as opening it for writing would refuse it: file() is null and
/// error() says why, and the file is not touched.
///
/// A name is written in place instead, as it stands (in_place()), when it is
/// not a regular file (a device, a FIFO, a terminal, a folder), when what it
/// stands for cannot be looked up, and when its folder refuses the temporary
/// file or the rename for want of permission. One replacement at a time: the
/// signal clean-up holds one path.
class file_replacement {
 public:
  /// Sets out to replace the file `name` stands for; see in_place() and file().
  explicit file_replacement(const std::string& name);
  ~file_replacement();
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;

  /// Whether the name is to be written in place rather than replaced.
  bool in_place() const { return in_place_; }

  /// The temporary file, open for writing in text mode ("\n" is the
  /// platform's line end); null when in_place() or when it could not be
  /// created, for the reason error() gives.
  std::FILE* file() const { return file_; }

  /// The errno value of the last failure; 0 when there was none.
  int error() const { return error_; }

  /// Closes the temporary file: 0, or the errno value of a failed close (the
  /// data that did not reach the file).
  int close();

  /// Renames the closed temporary file over the name's file: 0, or the errno
  /// value of the failure, after which the temporary file is gone and the
  /// named file as it was. When the folder refused the rename for want of
  /// permission (a sticky folder, a file of another owner), in_place() is
  /// true afterwards.
  int commit();

 private:
  void remove_temporary();

  std::string temp_path_;
  std::string target_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
  bool in_place_ = false;
  bool cleanup_armed_ = false;
};

}  // namespace tabfunc::platform
