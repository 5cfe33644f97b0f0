// The built program at a real terminal: a pseudo-terminal opened by the test
// is its standard input, output and error, as when a person runs it. The
// test types as a person does: a line, then it waits until the screen shows
// what that line should bring, then the next.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* clear_sequence = "\x1b[H\x1b[2J";
// What the first Ctrl-C at the menu says.
constexpr const char* ctrl_c_note = "tabfunc: press Ctrl-C again, Ctrl-D or 8 to end\r\n";

// How long one step may take to show what it should: ample for a busy
// two-core machine running several tests at once, a sanitizer build and
// tables of 300,000 points, and well below the tests' timeout (120 s), so
// that a wrong screen fails with what it showed.
constexpr std::chrono::seconds step_patience{30};
// A whole fit of 30,000 points on one thread takes that long at most (the
// test that waits for it has a timeout of 600 s).
constexpr std::chrono::minutes fit_patience{5};

// The screen as text that a failure message can show: control bytes
// escaped, line ends kept, and only its last part where it is long.
std::string printable(std::string_view screen) {
  constexpr std::size_t most = 3000;
  std::string shown = screen.size() > most ? "..." : "";
  constexpr char hex[] = "0123456789abcdef";
  for (const char ch : screen.substr(screen.size() > most ? screen.size() - most : 0)) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\n' || (b >= 0x20 && b < 0x7F)) {
      shown += ch;
    } else if (ch == '\r') {
      shown += "\\r";
    } else {
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 0xFu];
    }
  }
  return shown;
}

// A table of `n` points at whole abscissae whose ordinates are tenths, so
// that the fit sums its pairs one by one: of 30,000 points or more, the fit
// takes seconds on one thread.
std::string tenths_table(int n) {
  std::string table = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) table += std::to_string(i) + " 0." + std::to_string(i % 7) + "\n";
  return table;
}

// Variables to set, or with no value to remove.
using environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The program on a new pseudo-terminal, in `dir` and with `dir` as its
// home, with `env` set over the test's own variables (no value removes
// one); its standard error goes
// to the file `err_to` instead where that is not empty.
class terminal {
 public:
  terminal(const scratch_dir& dir, const environment& env, const std::string& err_to = "") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_name = ptsname(master_);
    const std::string folder = dir.path().string();
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    // Home is the scratch folder, so that the history file of a run never
    // lands in the real one; `env` may name another.
    std::erase_if(entries, [](const std::string& e) { return e.starts_with("HOME="); });
    entries.push_back("HOME=" + folder);
    for (const auto& variable : env) {
      const std::string prefix = variable.first + "=";
      std::erase_if(entries, [&prefix](const std::string& e) { return e.starts_with(prefix); });
      if (variable.second) entries.push_back(prefix + *variable.second);
    }
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // A session of its own, whose controlling terminal is the slave.
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      const int err =
          err_to.empty() ? slave : open(err_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (slave < 0 || err < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(folder.c_str()) != 0) {
        _exit(126);
      }
      close(master_);
      char* const argv[] = {const_cast<char*>(TABFUNC_PROGRAM), nullptr};
      execve(TABFUNC_PROGRAM, argv, envp.data());
      _exit(127);
    }
  }

  ~terminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  bool started() const { return master_ >= 0 && pid_ > 0; }
  /// Each wait from now on lasts at most `patience` (step_patience at first).
  void set_patience(std::chrono::seconds patience) { patience_ = patience; }
  int pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Ctrl-C: the terminal's interrupt character, on which the line
  // discipline sends SIGINT to the program.
  void interrupt() {
    termios modes{};
    ASSERT_EQ(tcgetattr(master_, &modes), 0);
    type(std::string(1, static_cast<char>(modes.c_cc[VINTR])));
  }

  // Waits until the program waits for a key (in a read of the terminal, or
  // in the wait for input before it where a name is due): the keys' echo
  // may come from the terminal itself, and a step is only known taken once
  // the program waits again. Goes on at once where /proc does not tell.
  void wait_until_reading() {
    const std::string wchan = "/proc/" + std::to_string(pid_) + "/wchan";
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(wchan);
      const std::string waits_in{std::istreambuf_iterator<char>(in), {}};
      // A read of the terminal waits in wait_woken; the wait for input,
      // in select's wait (named after one function or the other).
      if (!in || waits_in.empty() || waits_in == "0" || waits_in == "wait_woken" ||
          waits_in == "do_select" || waits_in == "poll_schedule_timeout") {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the program did not wait for a key within " << patience_.count() << " s";
  }

  // Reads what the program shows until `text` appears after what the last
  // wait found; false when it does not within the patience, or the program
  // closes the terminal first, with a failure that shows the screen.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
      const std::size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      const bool late = std::chrono::steady_clock::now() >= deadline;
      if (late || !read_some()) {
        ADD_FAILURE() << (late ? "not shown within " + std::to_string(patience_.count()) + " s: '"
                               : "the terminal closed before '")
                      << printable(text) << "'; the screen after the last step showed:\n"
                      << printable(std::string_view{screen_}.substr(seen_));
        return false;
      }
    }
  }

  // Waits for the program to end, reading all it shows: the status as
  // waitpid gives it, or -1 when it does not end within the patience.
  int wait_for_end() {
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    // EIO on the terminal comes as the program closes it, which may be
    // before it has ended: waitpid is asked until the deadline.
    while (std::chrono::steady_clock::now() < deadline && read_some()) {
    }
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the program did not end within " << patience_.count()
                  << " s; the screen after the last step showed:\n"
                  << printable(std::string_view{screen_}.substr(seen_));
    return -1;
  }

 private:
  // One read of what the terminal was sent; false once it is closed.
  bool read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) < 0 && errno != EINTR) return false;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
    char buf[4096];
    const ssize_t got = read(master_, buf, sizeof buf);
    if (got > 0) {
      screen_.append(buf, static_cast<std::size_t>(got));
      return true;
    }
    // EIO once the program has closed the slave; a read that a signal
    // interrupted says nothing of the program.
    return got < 0 && (errno == EINTR || errno == EAGAIN);
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
  std::chrono::seconds patience_ = step_patience;
};

// One step of a person at the terminal: what they type, and what the screen
// must then show.
struct step {
  std::string typed;
  std::string shows;
};

// Runs the steps; each expectation must show after the last clear before
// it, that is below the menu that waits for the person.
void run_steps(terminal& t, const std::vector<step>& steps) {
  ASSERT_TRUE(t.started());
  for (const step& s : steps) {
    SCOPED_TRACE(s.typed);
    if (!s.typed.empty()) t.type(s.typed);
    ASSERT_TRUE(t.wait_for(s.shows));
    const std::size_t at = t.screen().rfind(s.shows);
    EXPECT_LT(t.screen().rfind(clear_sequence, at), at);
  }
}

// Chooses 8, and the program ends with status 0.
void end_with_8(terminal& t) {
  t.type("8\r");
  const int status = t.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Ctrl-C once the program waits in its read, the second in a row at the
// menu: the program ends by the signal.
void end_with_second_ctrl_c(terminal& t) {
  t.wait_until_reading();
  t.interrupt();
  const int status = t.wait_for_end();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace

TEST(Terminal, AsksConfirmsAndShowsEveryMessageBelowTheMenuThatWaits) {
  const scratch_dir dir;
  dir.put("first.txt", "3\n0 1\n1 2\n2 4\n");
  dir.put("second.txt", "3\n0 10\n1 20\n2 40\n");
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1\r", "file to load as the first table: "},
                   {"first.txt\r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                   // Typed ahead: no question, and the lines of both passes
                   // wait for the menu that waits for the next line.
                   {"1 missing.txt 2 second.txt 9\r",
                    "tabfunc: missing.txt: cannot be opened: No such file or directory; the "
                    "first table is unchanged\r\n"
                    "tabfunc: second.txt: 3 points loaded as the second table\r\n"
                    "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                   {"3\r", "file to write the sum to: "},
                   {"sum.txt\r", "tabfunc: sum.txt: 3 points written (the sum)\r\n"},
               });
  t.type("8\r");
  const int status = t.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.get("sum.txt"), "0 11\n1 22\n2 44\n");
  // The name typed ahead was not asked for.
  EXPECT_EQ(t.screen().find("file to load as the second table"), std::string::npos);
}

TEST(Terminal, QuietOrUnableToClearShowsTheBareMenu) {
  const struct {
    const char* name;
    environment env;
    bool clears;
  } cases[] = {
      {"TERM=dumb", {{"TERM", "dumb"}}, false},
      {"TERM unset", {{"TERM", std::nullopt}}, false},
      {"TERM set empty", {{"TERM", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    dir.put("first.txt", "1\n0 1\n");
    terminal t(dir, c.env);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("8 - Vihod\r\n"));
    t.type("1 missing.txt\r");
    ASSERT_TRUE(t.wait_for("the first table is unchanged\r\n"));
    // Ctrl-C at a name's prompt, on a screen that is never cleared: the
    // message starts a line of its own after the terminal's echo.
    t.type("1\r");
    ASSERT_TRUE(t.wait_for("file to load as the first table: "));
    t.type("mi");
    ASSERT_TRUE(t.wait_for("mi"));
    t.wait_until_reading();
    t.interrupt();
    ASSERT_TRUE(t.wait_for("\r\ntabfunc: loading cancelled"));
    t.type("8\r");
    const int status = t.wait_for_end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(t.screen().find('\x1b'), std::string::npos) << "no escape sequence";
  }
}

TEST(Terminal, CtrlCCancelsALoadWaitingOnAFifoAndEndsTheProgramAtTheMenu) {
  const scratch_dir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  dir.put("a.txt", "1\n0 1\n");
  terminal t(dir, {{"TERM", "xterm"}});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("8 - Vihod\r\n"));
  t.type("1 fifo\r");
  // The program waits in its open of the FIFO, which has no writer.
  const std::string wchan = "/proc/" + std::to_string(t.pid()) + "/wchan";
  const auto deadline = std::chrono::steady_clock::now() + step_patience;
  std::string waits_in;
  while (waits_in != "wait_for_partner" && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(wchan);
    if (!in) GTEST_SKIP() << "needs " << wchan << " to see the program wait in open()";
    waits_in.assign(std::istreambuf_iterator<char>(in), {});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(waits_in, "wait_for_partner");
  t.interrupt();
  ASSERT_TRUE(t.wait_for("tabfunc: loading fifo cancelled: the first table is unchanged\r\n"));
  // The session goes on: the next request is not cancelled by the last
  // one's interrupt, and at the menu two Ctrl-C in a row end it as the
  // interrupt does.
  t.type("1 a.txt\r");
  ASSERT_TRUE(t.wait_for("tabfunc: a.txt: 1 point loaded as the first table\r\n"));
  t.type("9\r");
  ASSERT_TRUE(t.wait_for("tabfunc: '9' is not a choice: type 1 to 8\r\n"));
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for(ctrl_c_note));
  end_with_second_ctrl_c(t);
}

// Whether what the screen shows from the last draw of the fit's progress
// line up to `end` blanks it out: "least-squares line: 12%", a carriage
// return, blanks over the whole line, another carriage return. The echo of
// Ctrl-C may come anywhere in it.
bool progress_line_blanked(const std::string& screen, std::size_t end) {
  static constexpr std::string_view label = "least-squares line: ";
  const std::size_t drawn = screen.rfind(label, end);
  if (drawn == std::string::npos) return false;
  std::string shown = screen.substr(drawn, end - drawn);
  for (std::size_t echo; (echo = shown.find("^C")) != std::string::npos;) shown.erase(echo, 2);
  const std::size_t percent = shown.find_first_not_of("0123456789", label.size());
  if (percent == label.size() || percent == std::string::npos || shown[percent] != '%') {
    return false;
  }
  const std::size_t width = percent + 1;
  const std::size_t back = shown.find_first_not_of(' ', width);
  return back != std::string::npos && shown[back] == '\r' && shown.size() >= back + width + 2 &&
         shown.find_first_not_of(' ', back + 1) == shown.size() - 1 && shown.back() == '\r';
}

// Ctrl-C while the line is computed: the fit stops, its progress line is
// blanked, and the menu waits again with the session intact. The table is
// large enough that the fit, on one thread, shows its progress long before
// it could end.
TEST(Terminal, CtrlCCancelsARunningFitAndTheMenuComesBack) {
  const scratch_dir dir;
  dir.put("big.txt", tenths_table(300000));
  terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_THREADS", "1"}});
  run_steps(t,
            {
                {"", "8 - Vihod\r\n"},
                {"1 big.txt\r", "tabfunc: big.txt: 300000 points loaded as the first table\r\n"},
                {"2 big.txt\r", "tabfunc: big.txt: 300000 points loaded as the second table\r\n"},
                {"3 sum.txt\r", "tabfunc: sum.txt: 300000 points written (the sum)\r\n"},
                {"7\r", "file to write the line to: "},
                {"line.txt\r", "least-squares line: "},
            });
  t.interrupt();
  const std::string cancelled = "tabfunc: the line cancelled: no file was written\r\n";
  ASSERT_TRUE(t.wait_for(cancelled));
  const std::size_t at = t.screen().rfind(cancelled);
  const std::size_t clear = t.screen().rfind(clear_sequence, at);
  ASSERT_NE(clear, std::string::npos);
  EXPECT_TRUE(progress_line_blanked(t.screen(), clear)) << t.screen().substr(0, clear);
  EXPECT_LT(t.screen().find("8 - Vihod\r\n", clear), at) << "the menu, then the line";
  // The session goes on.
  end_with_8(t);
  EXPECT_FALSE(dir.has("line.txt"));
}

// The progress line belongs to standard error: where that is a file and not
// the terminal, the file gets no carriage return, though the fit takes long
// enough to show the line at a terminal.
TEST(Terminal, NoProgressLineGoesToAStandardErrorThatIsAFile) {
  const scratch_dir dir;
  dir.put("big.txt", tenths_table(30000));
  terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_THREADS", "1"}}, dir.file("err.txt"));
  ASSERT_TRUE(t.started());
  t.set_patience(fit_patience);
  ASSERT_TRUE(t.wait_for("8 - Vihod\r\n"));
  t.type("1 big.txt 2 big.txt 3 sum.txt 7 line.txt 8\r");
  const int status = t.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(dir.has("line.txt"));
  EXPECT_EQ(dir.get("err.txt"), "");
  EXPECT_EQ(t.screen().find("least-squares"), std::string::npos);
  // Nor is the line edited where standard error would not show it: no
  // history is written.
  EXPECT_FALSE(dir.has(".tabfunc_history"));
}

namespace {

// The tables first.txt and second.txt of three points, whose sum is
// "0 11\n1 22\n2 44\n".
void put_two_tables(const scratch_dir& dir) {
  dir.put("first.txt", "3\n0 1\n1 2\n2 4\n");
  dir.put("second.txt", "3\n0 10\n1 20\n2 40\n");
}

}  // namespace

// Ctrl-C at a file name's prompt cancels that request alone: the menu comes
// back with the tables kept, and at the next menu two Ctrl-C in a row end
// the program. An empty line shows the prompt again.
TEST(Terminal, CtrlCAtANamePromptCancelsTheRequestAndAnEmptyLineAsksAgain) {
  const scratch_dir dir;
  put_two_tables(dir);
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1 first.txt\r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                   {"2\r", "file to load as the second table: "},
                   {"\r", "file to load as the second table: "},
                   {" \r", "file to load as the second table: "},
                   {"second.txt\r", "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
                   {"3\r", "file to write the sum to: "},
                   {"su", "su"},
               });
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for("tabfunc: the sum cancelled: no file was written\r\n")) << t.screen();
  EXPECT_FALSE(dir.has("su"));
  run_steps(t, {
                   {"1\r", "file to load as the first table: "},
                   {"missing", "missing"},
               });
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for("tabfunc: loading cancelled: the first table is unchanged\r\n"))
      << t.screen();
  // Both tables as they were.
  run_steps(t, {{"3 sum.txt\r", "tabfunc: sum.txt: 3 points written (the sum)\r\n"}});
  EXPECT_EQ(dir.get("sum.txt"), "0 11\n1 22\n2 44\n");
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for(ctrl_c_note));
  end_with_second_ctrl_c(t);
}

// Lines pasted at once, names on lines of their own: no question for a name
// that is there already, and every line of every pass below the last menu.
TEST(Terminal, APastedDialogueShowsEveryMessage) {
  const scratch_dir dir;
  put_two_tables(dir);
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1\rfirst.txt\r2 second.txt\r3.5\r4\rdiff.txt\r",
                    "tabfunc: first.txt: 3 points loaded as the first table\r\n"
                    "tabfunc: second.txt: 3 points loaded as the second table\r\n"
                    "tabfunc: '3.5' is not a choice: type 1 to 8\r\n"
                    "tabfunc: diff.txt: 3 points written (the difference)\r\n"},
               });
  end_with_8(t);
  EXPECT_EQ(dir.get("diff.txt"), "0 -9\n1 -18\n2 -36\n");
  EXPECT_EQ(t.screen().find("file to load"), std::string::npos);
  EXPECT_FALSE(dir.has(".5"));
}

// Ctrl-D on an empty line ends the input at the first press: at the menu
// the run ends as with 8; at a name's prompt the request is refused as
// where a piped run's input ends, and the run ends. Either way the screen
// ends with a line end, so that the shell's prompt starts a line of its
// own.
TEST(Terminal, CtrlDOnAnEmptyLineEndsTheInputAtTheFirstPress) {
  const struct {
    const char* name;
    std::string typed;
    std::string shows;
    std::string refusal;
  } cases[] = {
      {"at the menu", "", "", ""},
      {"at a name's prompt", "3\r", "file to write the sum to: ",
       "tabfunc: input ended where the file name for the sum was due\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_dir dir;
    put_two_tables(dir);
    terminal t(dir, {{"TERM", "xterm"}});
    run_steps(t, {
                     {"", "8 - Vihod\r\n"},
                     {"1 first.txt 2 second.txt\r",
                      "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
                 });
    if (!c.typed.empty()) {
      run_steps(t, {{c.typed, c.shows}});
    }
    t.wait_until_reading();
    t.type("\x04");
    if (!c.refusal.empty()) {
      ASSERT_TRUE(t.wait_for(c.refusal));
    }
    const int status = t.wait_for_end();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(t.screen().ends_with("\r\n")) << printable(t.screen());
    EXPECT_EQ(dir.get("first.txt"), "3\n0 1\n1 2\n2 4\n");
    EXPECT_FALSE(dir.has("sum.txt"));
  }
}

// Ctrl-C at the menu drops the line typed and shows the menu again with
// every table kept, telling once how to end; a second Ctrl-C in a row on
// the empty line ends the program as the interrupt does.
TEST(Terminal, CtrlCAtTheMenuDropsTheLineAndTwiceInARowEnds) {
  const scratch_dir dir;
  put_two_tables(dir);
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1 first.txt 2 second.txt\r",
                    "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
                   {"3 wrongna", "3 wrongna"},
               });
  t.wait_until_reading();
  t.interrupt();
  run_steps(t, {{"", std::string("8 - Vihod\r\n") + ctrl_c_note},
                {"3 sum.txt\r", "tabfunc: sum.txt: 3 points written (the sum)\r\n"}});
  EXPECT_EQ(dir.get("sum.txt"), "0 11\n1 22\n2 44\n");
  EXPECT_FALSE(dir.has("wrongna"));
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for(ctrl_c_note));
#ifdef TABFUNC_LINE_EDITING
  // A Ctrl-C on a line that holds something is a first one again. The key
  // is typed once the line editor shows its prompt: before, the terminal
  // itself would echo it and drop it at Ctrl-C.
  run_steps(t, {{"", "choice: "}, {"9", "9"}});
  t.wait_until_reading();
  t.interrupt();
  ASSERT_TRUE(t.wait_for(ctrl_c_note));
#endif
  end_with_second_ctrl_c(t);
}

// Where standard error is no terminal, the line is read as the terminal's
// line discipline gives it, unedited: Ctrl-D ends the input there too, and
// Ctrl-C at the menu shows it again, twice in a row ends the program.
TEST(Terminal, UneditedLinesEndAtCtrlDAndAtTwoCtrlC) {
  for (const bool twice_ctrl_c : {false, true}) {
    SCOPED_TRACE(twice_ctrl_c ? "Ctrl-C twice" : "Ctrl-D");
    const scratch_dir dir;
    put_two_tables(dir);
    terminal t(dir, {{"TERM", "xterm"}}, dir.file("err.txt"));
    run_steps(t, {{"", "8 - Vihod\r\n"}});
    t.type("1 first.txt\r");
    ASSERT_TRUE(t.wait_for("8 - Vihod\r\n"));
    t.wait_until_reading();
    if (twice_ctrl_c) {
      t.interrupt();
      ASSERT_TRUE(t.wait_for("8 - Vihod\r\n"));
      t.wait_until_reading();
      t.interrupt();
    } else {
      t.type("\x04");
    }
    const int status = t.wait_for_end();
    if (twice_ctrl_c) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGINT);
      EXPECT_EQ(dir.get("err.txt"), "tabfunc: press Ctrl-C again, Ctrl-D or 8 to end\n");
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(dir.get("err.txt"), "");
    }
  }
}

#ifdef TABFUNC_LINE_EDITING

constexpr const char* up_key = "\x1b[A";

// Tab where a file name is due (at its prompt, or after the choice on the
// menu's line): a unique name is completed (a folder with its "/"), a
// second Tab lists the names that the word may become.
TEST(Terminal, TabCompletesAFileNameAndListsTheChoices) {
  const scratch_dir dir;
  put_two_tables(dir);
  dir.put("sum-old.txt", "old");
  std::filesystem::create_directory(dir.file("tables"));
  dir.put("tables/third.txt", "1\n0 5\n");
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t,
            {
                {"", "8 - Vihod\r\n"},
                {"1\r", "file to load as the first table: "},
                {"fi\t", "rst.txt"},
                {"\r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                {"2\r", "file to load as the second table: "},
                {"s\t\t", "second.txt"},
                {"", "sum-old.txt"},
                {"e\t\r", "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
                {"1\r", "file to load as the first table: "},
                {"ta\tth\t\r", "tabfunc: tables/third.txt: 1 point loaded as the first table\r\n"},
                // On the menu's line, after a choice that takes a name.
                {"2 se\t\r", "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
                // After a word that is no such choice, Tab adds nothing.
                {"9 fi\t\r", "tabfunc: 'fi' is not a choice: type 1 to 8\r\n"},
            });
  end_with_8(t);
}

// The history: Up recalls the line before, the file holds the lines of the
// run, and the next run recalls them.
TEST(Terminal, UpRecallsTheLineBeforeAndTheHistoryFileServesTheNextRun) {
  const scratch_dir dir;
  dir.put("first.txt", "3\n0 1\n1 2\n2 4\n");
  const environment env = {{"TERM", "xterm"}, {"TABFUNC_HISTORY", dir.file("history")}};
  {
    terminal t(dir, env);
    run_steps(t,
              {
                  {"", "8 - Vihod\r\n"},
                  {"1 first.txt\r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                  {"9\r", "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                  {std::string(up_key) + up_key + "\r",
                   "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
              });
    end_with_8(t);
  }
  ASSERT_TRUE(dir.has("history"));
  EXPECT_NE(dir.get("history").find("first.txt"), std::string::npos);
  EXPECT_FALSE(dir.has(".tabfunc_history")) << "home's history is not written";
  terminal t(dir, env);
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   // 8, 1 first.txt (recalled), 9, then the first line.
                   {std::string(up_key) + up_key + up_key + "\r",
                    "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                   {std::string(up_key) + up_key + up_key + "\r",
                    "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
               });
  end_with_8(t);
}

// An empty history file is a history of no lines yet; a line is kept
// without the blank that a completed name ends with, and an empty or blank
// line not at all.
TEST(Terminal, AnEmptyHistoryFileIsUsedAndBlankLinesAreNotKept) {
  const scratch_dir dir;
  dir.put("first.txt", "3\n0 1\n1 2\n2 4\n");
  dir.put("history", "");
  terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_HISTORY", dir.file("history")}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1 first.txt \r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                   {"\r \r9\r", "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
               });
  end_with_8(t);
  EXPECT_EQ(t.screen().find("history file"), std::string::npos) << "no note";
  EXPECT_EQ(dir.get("history"), "_HiStOrY_V2_\n1\\040first.txt\n9\n8\n");
}

// HOME set empty names no folder: no history is kept, and none is looked
// for in the root folder. A run that wrote one there anyway has it removed.
TEST(Terminal, AnEmptyHomeKeepsNoHistory) {
  const scratch_dir dir;
  const std::filesystem::path in_root = "/.tabfunc_history";
  std::error_code ec;
  const bool was_there = std::filesystem::exists(in_root, ec);
  {
    terminal t(dir, {{"TERM", "xterm"}, {"HOME", ""}, {"TABFUNC_HISTORY", std::nullopt}});
    run_steps(t, {
                     {"", "8 - Vihod\r\n"},
                     {"9\r", "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                 });
    end_with_8(t);
    EXPECT_EQ(t.screen().find("history file"), std::string::npos) << "no note";
  }
  if (!was_there && std::filesystem::exists(in_root, ec)) {
    std::filesystem::remove(in_root, ec);
    ADD_FAILURE() << "a history was written in the root folder";
  }
}

// The history holds the last 1,000 lines; one that cannot be written is told
// once, and the run goes on.
TEST(Terminal, TheHistoryIsBoundedAndAFailingOneIsToldOnce) {
  const scratch_dir dir;
  std::string lines = "_HiStOrY_V2_\n";
  for (int i = 0; i < 1000; ++i) lines += "l" + std::to_string(i) + "\n";
  dir.put("history", lines);
  {
    terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_HISTORY", dir.file("history")}});
    run_steps(t, {{"", "8 - Vihod\r\n"}});
    end_with_8(t);
  }
  const std::string kept = dir.get("history");
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1001) << "the header and 1,000 lines";
  EXPECT_EQ(kept.find("\nl0\n"), std::string::npos) << "the oldest line is dropped";
  EXPECT_NE(kept.find("\nl1\n"), std::string::npos);
  EXPECT_TRUE(kept.ends_with("\n8\n")) << kept.substr(kept.size() - 20);

  const std::string unwritable = dir.file("no-folder/history");
  terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_HISTORY", unwritable}});
  const std::string note =
      "tabfunc: the history file " + unwritable +
      " cannot be written (No such file or directory): history is not kept\r\n";
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"9\r", note + "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                   {"9\r", "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
               });
  end_with_8(t);
  const std::string& screen = t.screen();
  EXPECT_EQ(screen.find(note), screen.rfind(note)) << "told once";
}

// The menu's prompt; Ctrl-L clears the screen and shows the menu again,
// the line typed kept; "?" tells the tables loaded.
TEST(Terminal, PromptsAtTheMenuShowsItAgainOnCtrlLAndHelpsOnAQuestionMark) {
  const scratch_dir dir;
  put_two_tables(dir);
  terminal t(dir, {{"TERM", "xterm"}});
  run_steps(t, {
                   {"", "8 - Vihod\r\nchoice: "},
                   {"1 first.txt\r",
                    "tabfunc: first.txt: 3 points loaded as the first table\r\nchoice: "},
                   {"?\r", "  first: first.txt, 3 points, 0 to 2, step 1\r\n"},
                   {"", "  second: not loaded\r\n"},
                   {"", "choice: "},
                   {"3 s\x0c", "8 - Vihod\r\n"},
                   {"", "3 s"},
                   {"um.txt\r",
                    "tabfunc: sum not computed: the second table is not loaded yet; no file was "
                    "written\r\n"},
               });
  end_with_8(t);
}

// Tab inserts a name with a blank quoted, and completes "~/" in the folder
// that HOME names; after a choice that takes no name it adds nothing.
TEST(Terminal, TabQuotesANameWithABlankAndCompletesInTheHomeFolder) {
  const scratch_dir dir;
  dir.put("with space.txt", "3\n0 1\n1 2\n2 4\n");
  dir.put("first.txt", "3\n0 1\n1 2\n2 4\n");
  std::filesystem::create_directory(dir.file("home"));
  dir.put("home/hometab.txt", "1\n0 5\n");
  terminal t(dir, {{"TERM", "xterm"}, {"HOME", dir.file("home")}});
  run_steps(t, {
                   {"", "8 - Vihod\r\n"},
                   {"1 wi\t", "space.txt\""},
                   {"\r", "tabfunc: with space.txt: 3 points loaded as the first table\r\n"},
                   {"2 ~/ho\t", "metab.txt"},
                   {"\r", "tabfunc: ~/hometab.txt: 1 point loaded as the second table\r\n"},
                   {"1\r", "file to load as the first table: "},
                   {"\"with\t", "space.txt\""},
                   {"\r", "tabfunc: with space.txt: 3 points loaded as the first table\r\n"},
                   {"3 \"my sum.txt\"\r", "tabfunc: my sum.txt: 1 point written (the sum)\r\n"},
               });
  EXPECT_EQ(dir.get("my sum.txt"), "0 6\n");
  // 8 takes no name: "fi" stays as typed, and the run ends.
  const std::size_t before = t.screen().size();
  t.type("8 fi\t");
  t.wait_until_reading();
  t.type("\r");
  const int status = t.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string after = t.screen().substr(before);
  EXPECT_EQ(after.find("rst.txt"), std::string::npos) << printable(after);
}

// Ctrl-D inside a line deletes the character under the cursor.
TEST(Terminal, CtrlDInsideALineDeletesUnderTheCursor) {
  const scratch_dir dir;
  put_two_tables(dir);
  terminal t(dir, {{"TERM", "xterm"}});
  // Typed once the line editor shows its prompt: before, the terminal
  // itself would take Ctrl-D for the end of a line.
  run_steps(t, {
                   {"", "8 - Vihod\r\nchoice: "},
                   {"1 first.txtx\x1b[D\x04\r",
                    "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
               });
  end_with_8(t);
}

// At a name's prompt Up recalls the names typed at such prompts first, the
// newest first; at the menu it recalls the menu's lines alone. The history
// file keeps both, and the next run tells them apart.
TEST(Terminal, UpAtANamePromptRecallsNamesFirst) {
  const scratch_dir dir;
  put_two_tables(dir);
  const environment env = {{"TERM", "xterm"}, {"TABFUNC_HISTORY", dir.file("history")}};
  const std::string up_enter = std::string(up_key) + "\r";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    terminal t(dir, env);
    if (run == 0) {
      run_steps(
          t, {
                 {"", "8 - Vihod\r\n"},
                 {"1 first.txt\r", "tabfunc: first.txt: 3 points loaded as the first table\r\n"},
                 {"2\r", "file to load as the second table: "},
                 {"second.txt\r", "tabfunc: second.txt: 3 points loaded as the second table\r\n"},
             });
    } else {
      run_steps(t, {{"", "8 - Vihod\r\n"}});
    }
    run_steps(t, {
                     {"1\r", "file to load as the first table: "},
                     {up_enter, "tabfunc: second.txt: 3 points loaded as the first table\r\n"},
                     // The menu's last line, 1, and not the name.
                     {up_enter, "file to load as the first table: "},
                     {up_enter, "tabfunc: second.txt: 3 points loaded as the first table\r\n"},
                 });
    end_with_8(t);
  }
  EXPECT_NE(dir.get("history").find("\n\\011second.txt\n"), std::string::npos)
      << dir.get("history");
}

// A history file that is no regular file is neither waited on (a FIFO
// without a writer) nor read without end (/dev/zero) nor written: it is told
// once, and the run goes on.
TEST(Terminal, AHistoryFileThatIsNoRegularFileIsToldOnce) {
  const scratch_dir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string& history :
       {dir.file("fifo"), std::string("/dev/zero"), dir.file("folder")}) {
    SCOPED_TRACE(history);
    terminal t(dir, {{"TERM", "xterm"}, {"TABFUNC_HISTORY", history}});
    const std::string note =
        "tabfunc: the history file " + history + " is not a regular file: history is not kept\r\n";
    run_steps(t, {
                     {"", "8 - Vihod\r\n"},
                     {"9\r", note + "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                     {"9\r", "tabfunc: '9' is not a choice: type 1 to 8\r\n"},
                 });
    end_with_8(t);
    EXPECT_EQ(t.screen().find(note), t.screen().rfind(note)) << "told once";
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

#endif  // TABFUNC_LINE_EDITING

#else

TEST(Terminal, AsksConfirmsAndShowsEveryMessageBelowTheMenuThatWaits) {
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; the Windows console is cleared by cls";
}

#endif
