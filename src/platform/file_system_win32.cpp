#include "platform/file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/last_error.h"

namespace tabfunc::platform {

namespace {

int opened(int got, int& fd) {
  fd = got;
  return got >= 0 ? 0 : last_error();
}

int error_of(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

class win32_file_system final : public file_system {
 public:
  int status(const std::string& path, bool /*follow_link*/, file_status& st) override {
    // No access asked: this only looks at what the name is. The backup flag
    // lets a folder be opened too.
    const HANDLE h =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_of(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    // A device (NUL, CON) is of another type than a disk file.
    const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    st = {};
    if (disk) {
      st.type = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    ? file_status::kind::folder
                    : file_status::kind::regular;
      st.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
      st.device = info.dwVolumeSerialNumber;
      st.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
      // The read-only attribute, as the bits would show it.
      st.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    }
    return 0;
  }

  int read_link(const std::string& /*path*/, std::string& /*target*/) override { return EINVAL; }

  int may_write(const std::string& path) override {
    // A read-only file: a rename would get past the attribute on some
    // systems and not on others, so it is refused as opening it would be.
    return _access(path.c_str(), 2) == 0 ? 0 : last_error();
  }

  int open_read(const std::string& path, int& fd) override {
    return opened(_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT), fd);
  }

  int open_in_place(const std::string& path, int& fd) override {
    return opened(_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE),
                  fd);
  }

  int status_of(int fd, file_status& st) override {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    st = {};
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) != 0) {
      st.type = file_status::kind::regular;
      st.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    }
    return 0;
  }

  int read(int fd, std::span<char> buffer, std::size_t& got) override {
    got = 0;
    const auto count = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
    const int n = _read(fd, buffer.data(), count);
    if (n < 0) return last_error();
    got = static_cast<std::size_t>(n);
    return 0;
  }

  // A text-mode descriptor turns "\n" into "\r\n": a piece at a time.
  int write(int fd, std::span<const std::string_view> pieces, std::size_t& wrote) override {
    wrote = 0;
    for (const std::string_view piece : pieces) {
      if (piece.empty()) continue;
      const auto count = static_cast<unsigned>(std::min<std::size_t>(piece.size(), INT_MAX));
      const int n = _write(fd, piece.data(), count);
      if (n < 0) return wrote > 0 ? 0 : last_error();
      wrote += static_cast<std::size_t>(n);
      if (static_cast<unsigned>(n) < piece.size()) break;
    }
    return 0;
  }

  void start_write_back(int /*fd*/, std::uint64_t /*offset*/, std::uint64_t /*bytes*/) override {}
  int wait_and_drop(int /*fd*/, std::uint64_t /*offset*/, std::uint64_t /*bytes*/) override {
    return 0;
  }

  int sync(int fd) override {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    return FlushFileBuffers(h) != 0 ? 0 : error_of(GetLastError());
  }

  int close(int fd) override { return _close(fd) == 0 ? 0 : last_error(); }

  int open_folder(const std::string& path, folder& dir) override {
    dir.fd = -1;
    dir.path = path;
    return 0;
  }

  int create_in(const folder& dir, const std::string& name, const file_status* /*like*/,
                int& fd) override {
    return opened(
        _open((dir.path + name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
              _S_IREAD | _S_IWRITE),
        fd);
  }

  int rename_in(const folder& dir, const std::string& from, const std::string& to) override {
    // The platform's replace-on-rename, through to the disk: a plain rename
    // refuses an existing name.
    if (MoveFileExA((dir.path + from).c_str(), (dir.path + to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return 0;
    }
    return error_of(GetLastError());
  }

  int remove_in(const folder& dir, const std::string& name) override {
    return _unlink((dir.path + name).c_str()) == 0 ? 0 : last_error();
  }

  int sync_folder(const folder& /*dir*/) override { return 0; }
  void close_folder(folder& /*dir*/) override {}
};

}  // namespace

file_system& real_file_system() {
  static win32_file_system files;
  return files;
}

}  // namespace tabfunc::platform
