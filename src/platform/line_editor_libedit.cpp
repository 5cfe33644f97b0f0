// Lines edited at the terminal through libedit's readline interface: the
// editing keys, a history kept in a file across runs, Tab completing file
// names where one is due.
//
// The history file is the one libedit writes (a header line, then each line
// encoded by strvis), read and written here with bounds and without
// blocking. It keeps the menu's lines and the names typed at a name's
// prompt, these marked by a leading tab, which no line kept begins with
// otherwise: at the menu Up recalls the menu's lines, at a name's prompt
// the names first.

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

// strnvis is not used: either of libbsd's two kinds of it will do, and
// naming one keeps its header from warning.
#define LIBBSD_NETBSD_VIS
#include <bsd/vis.h>

// After <cstdio>: the header uses FILE without including it.
#include <editline/readline.h>

#include "core/text.h"
#include "platform/history_file.h"
#include "platform/name_completion.h"
#include "platform/terminal_input.h"
#include "platform/terminal_input_posix.h"

namespace tabfunc::platform {

namespace {

constexpr const char* history_header = "_HiStOrY_V2_";
constexpr char name_mark = '\t';

constexpr char ctrl_l = '\f';

// Where libedit starts the word that Tab completes.
char word_breaks[] = " \t\n\"'";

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
  explicit edited_terminal_input(terminal_options options)
      : history_(history_file()), options_(std::move(options)) {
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
    // Words end at blanks and quotes alone: a backslash is a byte of a
    // name, and a name in quotes is found whole (complete).
    rl_basic_word_break_characters = word_breaks;
    rl_completer_word_break_characters = word_breaks;
    using_history();
    stifle_history(static_cast<int>(history_most_lines));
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
    // Both ends of input last: the end until the run ends, the one of
    // Ctrl-C until take_interrupt sees it.
    if (ended_ || interrupted_) return traits_type::eof();
    show_history(name_due_);
    keys_read_ = 0;
    char* line = readline(prompt_.c_str());
    prompt_.clear();
    if (std::exchange(key_interrupted_, false)) {
      std::free(line);
      interrupted_ = true;
      std::fputc('\n', stderr);
      // A line on which no key was pressed is empty; one typed and then
      // wiped is taken as not, which asks for one Ctrl-C more.
      ctrl_c_.interrupted(name_due_, keys_read_ == 0);
      return traits_type::eof();
    }
    if (line == nullptr) {
      // Ctrl-D on an empty line, echoed as ^D: what follows starts a line
      // of its own.
      ended_ = true;
      std::fputc('\n', stderr);
      return traits_type::eof();
    }
    ctrl_c_.line_read();
    line_ = line;
    std::free(line);
    remember(line_);
    line_ += '\n';
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override {
    if (ended_ || interrupted_) return -1;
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
      const std::optional<std::size_t> got = read_standard_input(&byte, 1);
      if (!got) active->key_interrupted_ = true;
      if (!got || *got == 0) return EOF;
      if (byte == ctrl_l && active->options_.redraw) {
        active->options_.redraw();
        rl_forced_update_display();
        continue;
      }
      ++active->keys_read_;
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
  // the rule of the lines says a name is due ("3 su" at the menu). A name
  // with a blank goes in quoted. Elsewhere it adds nothing.
  static char** complete(const char* /*text*/, int start, int end) {
    rl_attempted_completion_over = 1;
    const std::string_view line(rl_line_buffer, byte_offset(end));
    const std::size_t replaced = byte_offset(start);
    const std::optional<name_being_typed> name = name_at_end(line);
    if (!name || replaced < name->start) return nullptr;
    if (!active->name_due_ && !active->name_due_after(line.substr(0, name->start))) return nullptr;
    const std::string& home = active->options_.home;
    const std::string search = name_to_search(name->text, home);
    char** matches = rl_completion_matches(search.c_str(), rl_filename_completion_function);
    if (matches == nullptr) return nullptr;
    // The substitution first, then the matches: libedit lists a single one
    // again, readline does not.
    const bool unique = matches[1] == nullptr || matches[2] == nullptr;
    struct stat about {};
    const bool folder = unique && stat(matches[0], &about) == 0 && S_ISDIR(about.st_mode);
    for (char** m = matches; *m != nullptr; ++m) {
      const std::string typed = name_as_typed(*m, name->text, home);
      const std::string shown =
          m == matches ? name_for_line(typed, name->quote, unique && !folder) : typed;
      std::string_view put = shown;
      // libedit puts the first in place of the line from `start` on: what
      // lies before it there stays.
      if (m == matches) {
        const std::string_view kept = line.substr(name->start, replaced - name->start);
        if (!put.starts_with(kept)) {
          free_matches(matches);
          return nullptr;
        }
        put.remove_prefix(kept.size());
      }
      std::free(*m);
      *m = strdup_of(put);
    }
    rl_completion_append_character = folder ? int{'/'} : int{' '};
    return matches;
  }

  // The bytes of the line's first `chars` characters: libedit counts the
  // line in characters, its buffer holds the locale's bytes.
  static std::size_t byte_offset(int chars) {
    std::mbstate_t state{};
    const std::size_t size = std::strlen(rl_line_buffer);
    std::size_t at = 0;
    for (int i = 0; i < chars && at < size; ++i) {
      const std::size_t n = std::mbrlen(rl_line_buffer + at, size - at, &state);
      at += n == 0 || n > size - at ? 1 : n;
    }
    return at;
  }

  static char* strdup_of(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

  static void free_matches(char** matches) {
    for (char** m = matches; *m != nullptr; ++m) std::free(*m);
    std::free(static_cast<void*>(matches));
  }

  bool name_due_after(std::string_view before) const {
    return options_.name_due_after && options_.name_due_after(before);
  }

  void load_history() {
    if (history_.empty()) return;
    history_read read = read_history_file(history_, history_header);
    if (read.problem) return give_up(*read.problem);
    for (const std::string& stored : read.lines) {
      std::string line(stored.size() + 1, '\0');
      const int size = strunvis(line.data(), stored.c_str());
      if (size <= 0) continue;
      line.resize(static_cast<std::size_t>(size));
      const bool name = line.front() == name_mark;
      if (name) line.erase(0, 1);
      lines_.push_back({name, std::move(line)});
    }
  }

  // libedit's history holds what Up recalls: at the menu its lines, at a
  // name's prompt those and then the names, the newest of which Up gives
  // first.
  void show_history(bool names) {
    if (shown_ == names) return;
    clear_history();
    for (const bool kind : {false, true}) {
      if (kind && !names) break;
      for (const remembered& r : lines_) {
        if (r.name == kind) add_history(r.line.c_str());
      }
    }
    shown_ = names;
  }

  // Keeps `line` in the history, without the blanks around it (a completed
  // name ends with one).
  void remember(std::string line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.back())) line.pop_back();
    line.erase(0, static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), blank) -
                                           line.begin()));
    // strvis writes a byte as at most four: a longer line could not be read
    // back.
    if (line.empty() || line.size() >= history_longest_line / 4) return;
    lines_.push_back({name_due_, line});
    if (lines_.size() > history_most_lines) lines_.pop_front();
    shown_.reset();
    if (history_.empty()) return;
    std::vector<std::string> stored;
    stored.reserve(lines_.size());
    for (const remembered& r : lines_) {
      const std::string marked = r.name ? name_mark + r.line : r.line;
      std::string encoded(marked.size() * 4 + 1, '\0');
      encoded.resize(static_cast<std::size_t>(strvis(encoded.data(), marked.c_str(), VIS_WHITE)));
      stored.push_back(std::move(encoded));
    }
    if (std::optional<std::string> problem = write_history_file(history_, history_header, stored)) {
      give_up(*problem);
    }
  }

  void give_up(const std::string& why) {
    note_ = "the history file " + tabfunc::brief(history_) + " " + why + ": history is not kept";
    history_.clear();
  }

  // A line of the history, typed at the menu or where a name was due.
  struct remembered {
    bool name;
    std::string line;
  };

  std::string history_;
  terminal_options options_;
  std::string prompt_;
  std::string line_;
  std::optional<std::string> note_;
  std::deque<remembered> lines_;
  std::optional<bool> shown_;  // which lines libedit's history holds: names too or not
  ctrl_c_at_terminal ctrl_c_;
  bool name_due_ = false;
  bool interrupted_ = false;
  bool key_interrupted_ = false;
  std::size_t keys_read_ = 0;  // in the line being read
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<terminal_input> open_terminal_input(terminal_options options) {
  if (!options.edit) return open_plain_terminal_input(false);
  return std::make_unique<edited_terminal_input>(std::move(options));
}

}  // namespace tabfunc::platform
