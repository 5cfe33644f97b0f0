// Reading standard input while a file name is due, where Ctrl-C cancels the
// request.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string_view>

#include "platform/interrupt.h"
#include "platform/terminal_input_posix.h"

using namespace tabfunc;

namespace {

// Standard input replaced by a pipe that holds `text`, while the object
// lives; the interrupt's action is the default one, as at an interactive
// shell, whatever the test runner was started with.
class piped_standard_input {
 public:
  explicit piped_standard_input(std::string_view text) {
    std::array<int, 2> ends{};
    EXPECT_EQ(pipe(ends.data()), 0);
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigaction(SIGINT, &by_default, &saved_action_);
  }
  ~piped_standard_input() {
    sigaction(SIGINT, &saved_action_, nullptr);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  piped_standard_input(const piped_standard_input&) = delete;
  piped_standard_input& operator=(const piped_standard_input&) = delete;

 private:
  int saved_ = -1;
  struct sigaction saved_action_ {};
};

std::optional<std::size_t> read_a_name(bool ctrl_c_first) {
  platform::begin_interruptible();
  if (ctrl_c_first) raise(SIGINT);
  std::array<char, 16> buffer{};
  const std::optional<std::size_t> got =
      platform::read_standard_input(buffer.data(), buffer.size(), true);
  platform::end_interruptible();
  return got;
}

}  // namespace

// A Ctrl-C that comes before the read begins, while a name is due, cancels
// the read, even with a line waiting: it is not lost until a second one.
TEST(TerminalInput, ACtrlCBeforeTheReadCancelsIt) {
  const piped_standard_input in("name\n");
  EXPECT_EQ(read_a_name(true), std::nullopt);
}

TEST(TerminalInput, ReadsTheLineWaitingWhereNoCtrlCCame) {
  const piped_standard_input in("name\n");
  EXPECT_EQ(read_a_name(false), std::optional<std::size_t>{5});
}

#endif
