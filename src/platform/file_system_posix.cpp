#include "platform/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/last_error.h"

namespace tabfunc::platform {

namespace {

file_status status_from(const struct stat& st) {
  file_status s;
  s.type = S_ISREG(st.st_mode)   ? file_status::kind::regular
           : S_ISDIR(st.st_mode) ? file_status::kind::folder
           : S_ISLNK(st.st_mode) ? file_status::kind::link
                                 : file_status::kind::other;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.mode = st.st_mode;
  s.owner = st.st_uid;
  s.group = st.st_gid;
  return s;
}

int opened(int got, int& fd) {
  fd = got;
  return got >= 0 ? 0 : last_error();
}

// Gives the new file `fd` the owner of `old`, as far as the system lets this
// user give it, else at least its group; the bits after it, since a change
// of owner clears the set-user-ID bit.
bool keep_owner_and_bits(int fd, const file_status& old) {
  const auto uid = static_cast<uid_t>(old.owner);
  const auto gid = static_cast<gid_t>(old.group);
  if ((uid != geteuid() || gid != getegid()) && fchown(fd, uid, gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), gid));
  }
  return fchmod(fd, static_cast<mode_t>(old.mode & 07777)) == 0;
}

class posix_file_system final : public file_system {
 public:
  int status(const std::string& path, bool follow_link, file_status& st) override {
    struct stat s {};
    if ((follow_link ? stat(path.c_str(), &s) : lstat(path.c_str(), &s)) != 0) return last_error();
    st = status_from(s);
    return 0;
  }

  int read_link(const std::string& path, std::string& target) override {
    char link[PATH_MAX];
    const ssize_t got = readlink(path.c_str(), link, sizeof link);
    if (got < 0) return last_error();
    if (got == 0 || static_cast<std::size_t>(got) == sizeof link) return ENAMETOOLONG;
    target.assign(link, static_cast<std::size_t>(got));
    return 0;
  }

  // The check that open(O_WRONLY) makes, with the real IDs as open uses the
  // effective ones; the program runs without set-user-ID, where they agree.
  int may_write(const std::string& path) override {
    return access(path.c_str(), W_OK) == 0 ? 0 : last_error();
  }

  int open_read(const std::string& path, int& fd) override {
    return opened(open(path.c_str(), O_RDONLY | O_CLOEXEC), fd);
  }

  int open_in_place(const std::string& path, int& fd) override {
    return opened(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), fd);
  }

  int status_of(int fd, file_status& st) override {
    struct stat s {};
    if (fstat(fd, &s) != 0) return last_error();
    st = status_from(s);
    return 0;
  }

  int read(int fd, std::span<char> buffer, std::size_t& got) override {
    got = 0;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) return last_error();
    got = static_cast<std::size_t>(n);
    return 0;
  }

  // One writev of up to IOV_MAX pieces: a large text in the page cache goes
  // faster in a few large writes than in many small ones, without copying
  // the pieces together.
  int write(int fd, std::span<const std::string_view> pieces, std::size_t& wrote) override {
    wrote = 0;
    std::vector<iovec> io;
    io.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
    for (const std::string_view piece : pieces) {
      if (io.size() == IOV_MAX) break;
      // writev reads the pieces only; its iovec has no const.
      if (!piece.empty()) io.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    if (io.empty()) return 0;
    const ssize_t n = ::writev(fd, io.data(), static_cast<int>(io.size()));
    if (n < 0) return last_error();
    wrote = static_cast<std::size_t>(n);
    return 0;
  }

  void start_write_back(int fd, std::uint64_t offset, std::uint64_t bytes) override {
#if defined(__linux__)
    static_cast<void>(sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes),
                                      SYNC_FILE_RANGE_WRITE));
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(bytes);
#endif
  }

  int wait_and_drop(int fd, std::uint64_t offset, std::uint64_t bytes) override {
#if defined(__linux__)
    const auto from = static_cast<off_t>(offset);
    const auto count = static_cast<off_t>(bytes);
    if (sync_file_range(fd, from, count,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
      return last_error();
    }
    // Only a hint: the stretch is on the disk whatever it does.
    static_cast<void>(posix_fadvise(fd, from, count, POSIX_FADV_DONTNEED));
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(bytes);
#endif
    return 0;
  }

  int sync(int fd) override {
#if defined(__APPLE__)
    // fsync there leaves the data in the drive's cache.
    return fcntl(fd, F_FULLFSYNC) == 0 ? 0 : last_error();
#else
    return fdatasync(fd) == 0 ? 0 : last_error();
#endif
  }

  int close(int fd) override { return ::close(fd) == 0 ? 0 : last_error(); }

  int open_folder(const std::string& path, folder& dir) override {
    dir.path = path;
    return opened(open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                  dir.fd);
  }

  int create_in(const folder& dir, const std::string& name, const file_status* like,
                int& fd) override {
    // A replacement stays private until it has the old file's bits.
    const int got = openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           like != nullptr ? 0600 : 0666);
    if (got < 0) return opened(got, fd);
    if (like != nullptr && !keep_owner_and_bits(got, *like)) {
      const int err = last_error();
      ::close(got);
      unlinkat(dir.fd, name.c_str(), 0);
      return err;
    }
    fd = got;
    return 0;
  }

  int rename_in(const folder& dir, const std::string& from, const std::string& to) override {
    return renameat(dir.fd, from.c_str(), dir.fd, to.c_str()) == 0 ? 0 : last_error();
  }

  int remove_in(const folder& dir, const std::string& name) override {
    return unlinkat(dir.fd, name.c_str(), 0) == 0 ? 0 : last_error();
  }

  int sync_folder(const folder& dir) override { return fsync(dir.fd) == 0 ? 0 : last_error(); }

  void close_folder(folder& dir) override {
    if (dir.fd >= 0) ::close(dir.fd);
    dir.fd = -1;
  }
};

}  // namespace

file_system& real_file_system() {
  static posix_file_system files;
  return files;
}

}  // namespace tabfunc::platform
