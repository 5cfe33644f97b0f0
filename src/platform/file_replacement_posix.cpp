#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "platform/file_replacement_system.h"

namespace tabfunc::platform::replacement {

namespace {

// The signals that end the program by default and are caught while a
// temporary file exists, so that it goes with the program. SIGXFSZ, the
// file size limit's, is among them for a caller that has not set it aside.
constexpr int cleanup_signals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};
constexpr std::size_t signal_count = std::size(cleanup_signals);

// What the handler needs, set before it can run: the folder and the
// temporary file's short name in it, whatever the length of the folder's path.
int cleanup_folder = -1;
char cleanup_name[64];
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
  if (cleanup_armed != 0) unlinkat(cleanup_folder, cleanup_name, 0);
  raise(sig);
}

}  // namespace

std::size_t name_start(const std::string& path) {
  const std::size_t sep = path.rfind('/');
  return sep == std::string::npos ? 0 : sep + 1;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

void with_signals_held(const std::function<void()>& step) {
  const sigset_t set = cleanup_set();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  step();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Catches the clean-up signals that have their default action. Not armed
// while another name is.
bool arm_cleanup(const folder& dir, const std::string& name) {
  if (cleanup_armed != 0 || name.size() >= sizeof cleanup_name) return false;
  cleanup_folder = dir.fd;
  std::memcpy(cleanup_name, name.c_str(), name.size() + 1);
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
