// Lines edited at the terminal through libedit's readline interface: the
// editing keys, a history kept in a file across runs, Tab completing file
// names where one is due.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <utility>

// After <cstdio>: the header uses FILE without including it.
#include <editline/readline.h>

#include "core/text.h"
#include "platform/interrupt.h"
#include "platform/terminal_input.h"
#include "platform/terminal_input_posix.h"

namespace tabfunc::platform {

namespace {

constexpr int history_lines = 1000;

// The history file that the environment names; empty for none.
std::string history_file() {
  if (const char* named = std::getenv("TABFUNC_HISTORY")) return named;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.tabfunc_history";
}

class edited_terminal_input;

// readline's state is the process's own: one editor at a time.
edited_terminal_input* active = nullptr;

class edited_terminal_input final : public terminal_input {
 public:
  explicit edited_terminal_input(name_due_rule name_due_after)
      : history_(history_file()), name_due_after_(std::move(name_due_after)) {
    active = this;
    // Multibyte characters (accented names) as the person's locale has
    // them; only the character classes, numbers are read and written
    // without the locale.
    std::setlocale(LC_CTYPE, "");
    rl_readline_name = "tabfunc";
    // Prompts, the line and the lists of completions belong to standard
    // error; standard output holds the menus alone.
    rl_instream = stdin;
    rl_outstream = stderr;
    rl_getc_function = read_key;
    rl_attempted_completion_function = complete;
    using_history();
    stifle_history(history_lines);
    load_history();
  }

  ~edited_terminal_input() override { active = nullptr; }

  edited_terminal_input(const edited_terminal_input&) = delete;
  edited_terminal_input& operator=(const edited_terminal_input&) = delete;

  void expect_file_name(bool name) override { name_due_ = name; }

  void prompt(const std::string& text) override { prompt_ = text; }

  bool take_interrupt() override { return std::exchange(interrupted_, false); }

  std::optional<std::string> take_note() override { return std::exchange(note_, std::nullopt); }

 protected:
  int_type underflow() override {
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    // Ctrl-C while a name is due sets the interrupt flag, and read_key
    // ends the line; at the menu, libedit puts the terminal back and
    // Ctrl-C ends the program.
    if (name_due_) begin_interruptible();
    char* line = readline(prompt_.c_str());
    if (name_due_) end_interruptible();
    prompt_.clear();
    if (std::exchange(key_interrupted_, false)) {
      std::free(line);
      interrupted_ = true;
      std::fputc('\n', stderr);
      return traits_type::eof();
    }
    if (line == nullptr) return traits_type::eof();
    line_ = line;
    std::free(line);
    remember(line_);
    line_ += '\n';
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override {
    return static_cast<std::streamsize>(standard_input_waiting());
  }

 private:
  // The next key as a wide character, decoded from the bytes of standard
  // input in the person's locale; EOF at the end of the input or where
  // Ctrl-C interrupted the read.
  static int read_key(FILE* /*stream*/) {
    std::mbstate_t state{};
    for (;;) {
      char byte = 0;
      const std::optional<std::size_t> got = read_standard_input(&byte, 1, active->name_due_);
      if (!got) active->key_interrupted_ = true;
      if (!got || *got == 0) return EOF;
      wchar_t key = 0;
      const std::size_t used = std::mbrtowc(&key, &byte, 1, &state);
      if (used == static_cast<std::size_t>(-2)) continue;
      // A byte of no character in the locale goes in as it is.
      if (used == static_cast<std::size_t>(-1)) return static_cast<unsigned char>(byte);
      return static_cast<int>(key);
    }
  }

  // Tab completes a file name where one is due, a folder with its "/" and
  // a file with the blank that ends the word: at a name prompt, or where
  // the rule of the lines says a name is due ("3 su" at the menu).
  // Elsewhere it adds nothing.
  static char** complete(const char* text, int start, int /*end*/) {
    rl_attempted_completion_over = 1;
    const std::string_view before(rl_line_buffer, static_cast<std::size_t>(std::max(start, 0)));
    if (!active->name_due_ && !active->name_due_after(before)) return nullptr;
    char** matches = rl_completion_matches(text, rl_filename_completion_function);
    // The substitution first, then the matches: libedit lists a single one
    // again, readline does not.
    const bool unique = matches != nullptr && (matches[1] == nullptr || matches[2] == nullptr);
    struct stat about {};
    const bool folder = unique && stat(matches[0], &about) == 0 && S_ISDIR(about.st_mode);
    rl_completion_append_character = folder ? int{'/'} : int{' '};
    return matches;
  }

  bool name_due_after(std::string_view before) const {
    return name_due_after_ && name_due_after_(before);
  }

  void load_history() {
    if (history_.empty()) return;
    struct stat about {};
    // A new history, or one of no lines yet.
    if (stat(history_.c_str(), &about) != 0 && errno == ENOENT) return;
    if (S_ISREG(about.st_mode) && about.st_size == 0) return;
    errno = 0;
    const int error = read_history(history_.c_str());
    if (error == 0) return;
    // libedit gives no error for a file of another kind, which is not
    // written over.
    give_up(error == EINVAL || error == 0 ? std::string("is not a history file")
                                          : "cannot be read: " + std::string(std::strerror(error)));
  }

  // Keeps `line` in the history, without the blank that a completed name
  // ends with.
  void remember(std::string line) {
    if (history_.empty()) return;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) return;
    add_history(line.c_str());
    if (const int error = write_history(history_.c_str()); error != 0)
      give_up("cannot be written: " + std::string(std::strerror(error)));
  }

  void give_up(const std::string& why) {
    note_ = "history file " + tabfunc::brief(history_) + ": " + why + "; no history is kept";
    history_.clear();
  }

  std::string history_;
  name_due_rule name_due_after_;
  std::string prompt_;
  std::string line_;
  std::optional<std::string> note_;
  bool name_due_ = false;
  bool interrupted_ = false;
  bool key_interrupted_ = false;
};

}  // namespace

std::unique_ptr<terminal_input> open_terminal_input(bool edit, name_due_rule name_due_after) {
  if (!edit) return open_plain_terminal_input();
  return std::make_unique<edited_terminal_input>(std::move(name_due_after));
}

}  // namespace tabfunc::platform
