// Reading the terminal, where Ctrl-C ends the read, and the history file
// that its line editor keeps.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/history_file.h"
#include "platform/interrupt.h"
#include "platform/terminal_input_posix.h"
#include "scratch_dir.h"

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

// A read of the terminal as the line editor makes it, where the interrupt
// only sets the flag.
std::optional<std::size_t> read_a_line(bool ctrl_c_first) {
  platform::catch_interrupts(false);
  if (ctrl_c_first) raise(SIGINT);
  std::array<char, 16> buffer{};
  const std::optional<std::size_t> got =
      platform::read_standard_input(buffer.data(), buffer.size());
  platform::interrupt_taken();
  return got;
}

}  // namespace

// A Ctrl-C that comes before the read begins ends the read, even with a
// line waiting: it is not lost until a second one.
TEST(TerminalInput, ACtrlCBeforeTheReadCancelsIt) {
  const piped_standard_input in("name\n");
  EXPECT_EQ(read_a_line(true), std::nullopt);
}

TEST(TerminalInput, ReadsTheLineWaitingWhereNoCtrlCCame) {
  const piped_standard_input in("name\n");
  EXPECT_EQ(read_a_line(false), std::optional<std::size_t>{5});
}

namespace {

constexpr const char* header = "_HiStOrY_V2_";

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "l" + std::to_string(i) + "\n";
  return text;
}

}  // namespace

// What is no regular file is refused at once, never waited on (a FIFO with
// no writer) nor read without end (/dev/zero); a file that is not a history
// is not used either.
TEST(HistoryFile, OnlyARegularHistoryIsRead) {
  const scratch_dir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  dir.put("other", "3\n0 1\n");
  dir.put("empty", "");
  dir.put("bare", std::string(header) + "\n");
  const struct {
    const char* name;
    std::string path;
    std::optional<std::string> problem;
  } cases[] = {
      {"a FIFO", dir.file("fifo"), "is not a regular file"},
      {"a device", "/dev/zero", "is not a regular file"},
      {"a folder", dir.file("folder"), "is not a regular file"},
      {"another file", dir.file("other"), "is not a history file"},
      {"no file yet", dir.file("missing"), std::nullopt},
      {"an empty file", dir.file("empty"), std::nullopt},
      {"a header alone", dir.file("bare"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::history_read read = platform::read_history_file(c.path, header);
    EXPECT_EQ(read.problem, c.problem);
    EXPECT_TRUE(read.lines.empty());
  }
}

// The last lines are kept, at most history_most_lines of them, and a line
// longer than history_longest_line is dropped; of a file far larger than
// that, only its end is read.
TEST(HistoryFile, ReadsTheLastLinesWithinItsBounds) {
  const scratch_dir dir;
  const std::string longest(platform::history_longest_line, 'x');
  dir.put("history", std::string(header) + "\n" + numbered_lines(0, 500) + longest + "y\n" +
                         longest + "\n" + numbered_lines(500, 1500));
  platform::history_read read = platform::read_history_file(dir.file("history"), header);
  EXPECT_EQ(read.problem, std::nullopt);
  ASSERT_EQ(read.lines.size(), platform::history_most_lines);
  EXPECT_EQ(read.lines.front(), "l500");
  EXPECT_EQ(read.lines.back(), "l1499");

  dir.put("few", std::string(header) + "\n" + longest + "y\n" + longest + "\nl0");
  read = platform::read_history_file(dir.file("few"), header);
  EXPECT_EQ(read.lines, (std::vector<std::string>{longest, "l0"}));

  // 20 MB of one line after the header, then two lines.
  std::string huge = std::string(header) + "\n";
  huge.append(20'000'000, 'z');
  huge += "\nl1\nl2\n";
  dir.put("huge", huge);
  read = platform::read_history_file(dir.file("huge"), header);
  EXPECT_EQ(read.problem, std::nullopt);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"l1", "l2"}));
}

// A history is written whole where it can be, a folder or a full disk (here
// a file size limit) is told, and a FIFO is neither waited on nor written.
TEST(HistoryFile, WritesARegularFileAndTellsWhyNot) {
  const scratch_dir dir;
  const std::vector<std::string> lines = {"1\\040a.txt", "8"};
  EXPECT_EQ(platform::write_history_file(dir.file("history"), header, lines), std::nullopt);
  EXPECT_EQ(dir.get("history"), "_HiStOrY_V2_\n1\\040a.txt\n8\n");
  EXPECT_EQ(std::filesystem::status(dir.file("history")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Written over, shorter.
  EXPECT_EQ(platform::write_history_file(dir.file("history"), header, {"8"}), std::nullopt);
  EXPECT_EQ(dir.get("history"), "_HiStOrY_V2_\n8\n");

  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(platform::write_history_file(dir.file("folder"), header, lines),
            "cannot be written (Is a directory)");
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(platform::write_history_file(dir.file("fifo"), header, lines),
            "cannot be written (No such device or address)");

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit small{16, before.rlim_max};
  const auto saved = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<std::string> full =
      platform::write_history_file(dir.file("history"), header, lines);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, saved);
  EXPECT_EQ(full, "cannot be written (File too large)");
}

#endif
