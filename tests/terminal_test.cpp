// The built program at a real terminal: a pseudo-terminal opened by the test
// is its standard input, output and error, as when a person runs it.

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

constexpr const char* clear_sequence = "\x1b[H\x1b[2J";

// Runs the program in `dir` on a new pseudo-terminal, types `typed` and
// returns everything the terminal was sent, until the program ends (at most
// ten seconds).
std::string run_at_terminal(const scratch_dir& dir, const std::string& typed) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no pty>";
  const std::string slave_name = ptsname(master);
  const std::string folder = dir.path().string();
  const pid_t pid = fork();
  if (pid == 0) {
    // A session of its own, whose controlling terminal is the slave.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0 ||
        chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    close(master);
    execl(TABFUNC_PROGRAM, TABFUNC_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    screen = "<write failed>";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) break;  // EIO once the program has ended and closed the slave
    screen.append(buf, static_cast<std::size_t>(got));
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    screen += "<killed>";
  }
  close(master);
  return screen;
}

}  // namespace

TEST(Terminal, RefusalsShowBelowTheNextMenuAfterTheClear) {
  const scratch_dir dir;
  const std::string screen = run_at_terminal(dir, "1 missing.txt\n9\n8\n");
  const std::string refused =
      "tabfunc: missing.txt: cannot be opened: No such file or directory; the first table is "
      "unchanged";
  const std::string not_a_choice = "tabfunc: '9' is not a choice: type 1 to 8";
  const std::size_t first = screen.find(refused);
  const std::size_t second = screen.find(not_a_choice);
  ASSERT_NE(first, std::string::npos) << screen;
  ASSERT_NE(second, std::string::npos) << screen;
  // Each message comes after the clear and the whole menu of the next pass,
  // and is not cleared away before the pass after it.
  const std::size_t clear_before_first = screen.rfind(clear_sequence, first);
  ASSERT_NE(clear_before_first, std::string::npos);
  EXPECT_NE(screen.find("8 - Vihod", clear_before_first), std::string::npos);
  EXPECT_LT(screen.find("8 - Vihod", clear_before_first), first);
  EXPECT_LT(screen.find(clear_sequence, first), second);
  EXPECT_EQ(screen.find(clear_sequence, second), std::string::npos) << "cleared after the last";
  EXPECT_EQ(screen.find("<killed>"), std::string::npos);
}

#else

TEST(Terminal, RefusalsShowBelowTheNextMenuAfterTheClear) {
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; the Windows console is cleared by cls";
}

#endif
