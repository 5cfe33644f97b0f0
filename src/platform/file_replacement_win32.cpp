#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_replacement_system.h"

namespace tabfunc::platform::replacement {

std::size_t name_start(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\:");
  return sep == std::string::npos ? 0 : sep + 1;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(_getpid()); }

target_info look_up(const std::string& name) {
  target_info t;
  t.path = name;
  // No access asked: this only looks at what the name is. The backup flag
  // lets a folder be opened too.
  const HANDLE h =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    t.replaceable = GetLastError() == ERROR_FILE_NOT_FOUND;
    return t;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // A device (NUL, CON) is of another type than a disk file.
  t.existing = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0 &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A read-only file is left to fopen to refuse: a rename would get past the
  // attribute on some systems and not on others.
  t.replaceable = t.existing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  CloseHandle(h);
  return t;
}

int open_exclusive(const std::string& path, bool /*existing*/) {
  // Text mode: "\n" is written as "\r\n".
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

bool keep_owner_and_bits(int /*fd*/, const target_info& /*old*/) { return true; }

std::FILE* open_stream(int fd) { return _fdopen(fd, "w"); }
void close_descriptor(int fd) { _close(fd); }
void remove_file(const std::string& path) { _unlink(path.c_str()); }

int rename_over(const std::string& from, const std::string& to) {
  // The platform's replace-on-rename: a plain rename refuses an existing name.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
  const DWORD e = GetLastError();
  return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? EACCES : EIO;
}

// No clean-up on a signal: Windows runs a console handler in a thread of its
// own, while the file is still open and cannot be removed.
void with_signals_held(const std::function<void()>& step) { step(); }
bool arm_cleanup(const std::string& /*path*/) { return false; }
void disarm_cleanup() {}

}  // namespace tabfunc::platform::replacement
