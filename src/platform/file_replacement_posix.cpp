#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/file_replacement_system.h"
#include "platform/last_error.h"

namespace tabfunc::platform::replacement {

namespace {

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

// The signals that end the program by default and are caught while a
// temporary file exists, so that it goes with the program. SIGXFSZ, the
// file size limit's, is among them for a caller that has not set it aside.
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

}  // namespace

std::size_t name_start(const std::string& path) {
  const std::size_t sep = path.rfind('/');
  return sep == std::string::npos ? 0 : sep + 1;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

target_info look_up(const std::string& name) {
  target_info t;
  t.path = name;
  // The kernel says what the name is, links and all: a device behind a link
  // is still a device, and /proc's links to pipes are followed only there.
  struct stat st {};
  t.existing = stat(name.c_str(), &st) == 0;
  if (t.existing ? !S_ISREG(st.st_mode) : errno != ENOENT) return t;
  // The check that open(O_WRONLY) makes, with the real IDs as open uses the
  // effective ones; the program runs without set-user-ID, where they agree.
  if (t.existing && access(name.c_str(), W_OK) != 0) {
    t.write_refusal = last_error();
    return t;
  }
  if (!follow_links(t.path)) return t;
  // The file at the end of the links must be the one the kernel found.
  struct stat end {};
  t.replaceable = !t.existing || (stat(t.path.c_str(), &end) == 0 && end.st_dev == st.st_dev &&
                                  end.st_ino == st.st_ino);
  t.mode = st.st_mode;
  t.owner = st.st_uid;
  t.group = st.st_gid;
  return t;
}

int open_exclusive(const std::string& path, bool existing) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : 0666);
}

bool keep_owner_and_bits(int fd, const target_info& old) {
  if (!old.existing) return true;
  const auto uid = static_cast<uid_t>(old.owner);
  const auto gid = static_cast<gid_t>(old.group);
  // The owner only where the system lets this user give it, else at least
  // the group; the bits after it, since a change of owner clears the
  // set-user-ID bit.
  if ((uid != geteuid() || gid != getegid()) && fchown(fd, uid, gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), gid));
  }
  return fchmod(fd, static_cast<mode_t>(old.mode & 07777)) == 0;
}

std::FILE* open_stream(int fd) { return fdopen(fd, "w"); }
void close_descriptor(int fd) { close(fd); }
void remove_file(const std::string& path) { unlink(path.c_str()); }

int rename_over(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : last_error();
}

void with_signals_held(const std::function<void()>& step) {
  const sigset_t set = cleanup_set();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  step();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Catches the clean-up signals that have their default action. Not armed
// while another path is, or when `path` is too long to keep.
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

}  // namespace tabfunc::platform::replacement
