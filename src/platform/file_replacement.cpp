#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <limits.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

int last_error() { return errno != 0 ? errno : EIO; }

// Failures of a new entry in the folder, or of a rename in it, after which
// the name may still be writable as it stands: a folder that is not writable
// (or is sticky and the file someone else's), and a path that has no room
// for the temporary file's longer name.
bool refused_by_folder(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// Where the name part of `path` begins.
std::size_t name_start(const std::string& path) {
#ifdef _WIN32
  const std::size_t sep = path.find_last_of("/\\:");
#else
  const std::size_t sep = path.rfind('/');
#endif
  return sep == std::string::npos ? 0 : sep + 1;
}

std::uint64_t process_id() {
#ifdef _WIN32
  return static_cast<std::uint64_t>(_getpid());
#else
  return static_cast<std::uint64_t>(getpid());
#endif
}

// Six letters and digits for a temporary name. They only make a clash
// unlikely: the file is created exclusively, and a name that is taken is
// tried again with the next six.
std::string unique_suffix() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (process_id() << 32);
  // splitmix64: a well-mixed 64-bit value a step.
  state += 0x9e3779b97f4a7c15U;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
  z ^= z >> 31;
  static constexpr char symbols[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (char& c : s) {
    c = symbols[z % 62];
    z /= 62;
  }
  return s;
}

// What a name stands for, as far as replacing it goes.
struct target_info {
  bool replaceable = false;  // a regular file, or a name not in use, that can be looked up
  bool existing = false;
  std::string path;  // the file to replace: the end of the name's symbolic links
#ifndef _WIN32
  struct stat st {};
#endif
};

#ifdef _WIN32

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
  // A read-only file is left to fopen to refuse, as before: a rename would
  // get past the attribute on some systems and not on others.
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
class signals_held {
 public:
  signals_held() {}  // user-provided: a variable of it is never "unused"
};
bool arm_cleanup(const std::string& /*path*/) { return false; }
void disarm_cleanup() {}

#else

// The end of the chain of symbolic links from `path`, a relative link read
// from the folder of the link. False where the chain cannot be followed (a
// loop, a link that cannot be read).
bool follow_links(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t got = readlink(path.c_str(), link, sizeof link);
    if (got <= 0 || static_cast<std::size_t>(got) == sizeof link) return false;
    std::string next(link, static_cast<std::size_t>(got));
    if (next.front() != '/') next.insert(0, path, 0, name_start(path));
    path = std::move(next);
  }
  return false;
}

target_info look_up(const std::string& name) {
  target_info t;
  t.path = name;
  // The kernel says what the name is, links and all: a device behind a link
  // is still a device, and /proc's links to pipes are followed only there.
  t.existing = stat(name.c_str(), &t.st) == 0;
  if (t.existing ? !S_ISREG(t.st.st_mode) : errno != ENOENT) return t;
  if (!follow_links(t.path)) return t;
  // The file at the end of the links must be the one the kernel found.
  struct stat end {};
  t.replaceable = !t.existing || (stat(t.path.c_str(), &end) == 0 && end.st_dev == t.st.st_dev &&
                                  end.st_ino == t.st.st_ino);
  return t;
}

int open_exclusive(const std::string& path, bool existing) {
  // A new file gets what the umask leaves of 0666, as a file made in place
  // would; a replacement stays private until it has the old file's bits.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : 0666);
}

bool keep_owner_and_bits(int fd, const target_info& old) {
  if (!old.existing) return true;
  // The owner only where the system lets this user give it, else at least
  // the group; the bits after it, since a change of owner clears the
  // set-user-ID bit.
  if ((old.st.st_uid != geteuid() || old.st.st_gid != getegid()) &&
      fchown(fd, old.st.st_uid, old.st.st_gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), old.st.st_gid));
  }
  return fchmod(fd, old.st.st_mode & 07777) == 0;
}

std::FILE* open_stream(int fd) { return fdopen(fd, "w"); }
void close_descriptor(int fd) { close(fd); }
void remove_file(const std::string& path) { unlink(path.c_str()); }

int rename_over(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : last_error();
}

// The signals that end the program by default and are caught while a
// temporary file exists, so that it goes with the program; SIGXFSZ is the
// file size limit's.
constexpr int cleanup_signals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};
constexpr std::size_t signal_count = std::size(cleanup_signals);

// What the handler needs, set before it can run: the path, formatted once.
char cleanup_path[PATH_MAX];
volatile std::sig_atomic_t cleanup_armed = 0;
struct sigaction saved_actions[signal_count];
bool replaced_action[signal_count];

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : cleanup_signals) sigaddset(&set, sig);
  return set;
}

// Removes the temporary file and ends the program by the same signal: the
// action was reset to the default on entry, and the signal, blocked while
// the handler runs, is delivered as it returns. Async-signal-safe calls only.
extern "C" void remove_and_reraise(int sig) {
  if (cleanup_armed != 0) unlink(cleanup_path);
  raise(sig);
}

// Holds the clean-up signals back for its lifetime, so that a temporary file
// is made or done with, and the handler armed or disarmed, in one step.
class signals_held {
 public:
  signals_held() {
    const sigset_t set = cleanup_set();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t old_{};
};

// Catches the clean-up signals that have their default action, to remove
// `path` on the way out. Not armed while another path is, or when `path` is
// too long to keep.
bool arm_cleanup(const std::string& path) {
  if (cleanup_armed != 0 || path.size() >= sizeof cleanup_path) return false;
  std::memcpy(cleanup_path, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  action.sa_mask = cleanup_set();
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // 0x80000000 on Linux
  for (std::size_t i = 0; i < signal_count; ++i) {
    // An ignored signal stays ignored, and a handler of the program's own
    // stays its own.
    replaced_action[i] = sigaction(cleanup_signals[i], nullptr, &saved_actions[i]) == 0 &&
                         (saved_actions[i].sa_flags & SA_SIGINFO) == 0 &&
                         saved_actions[i].sa_handler == SIG_DFL &&
                         sigaction(cleanup_signals[i], &action, nullptr) == 0;
  }
  cleanup_armed = 1;
  return true;
}

void disarm_cleanup() {
  cleanup_armed = 0;
  for (std::size_t i = 0; i < signal_count; ++i) {
    if (replaced_action[i]) sigaction(cleanup_signals[i], &saved_actions[i], nullptr);
    replaced_action[i] = false;
  }
}

#endif

}  // namespace

file_replacement::file_replacement(const std::string& name) {
  const target_info target = look_up(name);
  target_ = target.path;
  const std::size_t start = name_start(target_);
  const std::string base = target_.substr(start);
  if (!target.replaceable || base.empty() || base == "." || base == "..") {
    in_place_ = true;
    return;
  }
  // The name is cut so that the temporary one stays within the 255 bytes
  // that a name may have.
  const std::string prefix = target_.substr(0, start) + "." + base.substr(0, 200) + ".tabfunc-";

  int fd = -1;
  {
    const signals_held held;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp_path_ = prefix + unique_suffix();
      fd = open_exclusive(temp_path_, target.existing);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      error_ = last_error();
      temp_path_.clear();
      in_place_ = refused_by_folder(error_);
      return;
    }
    cleanup_armed_ = arm_cleanup(temp_path_);
  }
  if (!keep_owner_and_bits(fd, target)) {
    // A file system that keeps no such bits: written in place, the file
    // keeps what it has.
    close_descriptor(fd);
    remove_temporary();
    in_place_ = true;
    return;
  }
  file_ = open_stream(fd);
  if (file_ == nullptr) {
    error_ = last_error();
    close_descriptor(fd);
    remove_temporary();
  }
}

file_replacement::~file_replacement() {
  static_cast<void>(close());
  remove_temporary();
}

int file_replacement::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed) return 0;
  error_ = last_error();
  return error_;
}

int file_replacement::commit() {
  if (temp_path_.empty()) return error_ != 0 ? error_ : EINVAL;
  {
    const signals_held held;
    const int err = rename_over(temp_path_, target_);
    if (err == 0) {
      if (cleanup_armed_) disarm_cleanup();
      cleanup_armed_ = false;
      temp_path_.clear();
      return 0;
    }
    error_ = err;
  }
  remove_temporary();
  in_place_ = refused_by_folder(error_);
  return error_;
}

void file_replacement::remove_temporary() {
  if (temp_path_.empty()) return;
  const signals_held held;
  remove_file(temp_path_);
  if (cleanup_armed_) disarm_cleanup();
  cleanup_armed_ = false;
  temp_path_.clear();
}

}  // namespace platform
