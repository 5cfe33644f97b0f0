#include "main/menu.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "func/fit.h"
#include "func/func.h"
#include "func/text.h"

namespace {

using tabfunc::is_digit;
using tabfunc::is_sign;
using tabfunc::is_space;
using tabfunc::result;

constexpr std::array<std::string_view, 8> menu_lines = {
    "1 - Vvesti pervuu function",
    "2 - Vvesti vtoruu function",
    "3 - Slozhit' function",
    "4 - Vichest' function",
    "5 - Umnozhit' function",
    "6 - Interpolirovat' function, kotoraya poluchilas' v rezultate slozhenia",
    "7 - Aproksimirovat' function, kotoraya poluchilas' v rezultate slozhenia",
    "8 - Vihod",
};

void skip_space(std::istream& in) {
  while (is_space(in.peek())) in.get();
}

bool at_word(std::istream& in) {
  const int c = in.peek();
  return c != std::istream::traits_type::eof() && !is_space(c);
}

// What a message may quote of a word is kept; the rest is read and dropped,
// so that a word of megabytes costs no more memory than a short one.
constexpr std::size_t kept_chars = 4 * tabfunc::brief_chars;

void keep_char(std::string& kept, int c) {
  if (kept.size() <= kept_chars) kept.push_back(static_cast<char>(c));
}

struct choice_read {
  enum { choice, not_a_number, end } kind = end;
  int value = 0;     // the choice; 0 where the number is beyond int
  std::string text;  // its beginning as typed, for a message
};

// Reads a choice as formatted integer extraction would: an optional sign and
// decimal digits, stopping at the first character that cannot continue the
// number, which stays in the input ("3sum.txt" is 3, then "sum.txt"). A word
// that does not start a number is read whole; a number beyond the int range
// reads as 0, an unknown choice.
choice_read read_choice(std::istream& in) {
  choice_read r;
  skip_space(in);
  if (!at_word(in)) return r;
  int c = in.peek();
  bool negative = false;
  if (is_sign(c)) {
    negative = c == '-';
    keep_char(r.text, in.get());
    c = in.peek();
  }
  if (!is_digit(c)) {
    while (at_word(in)) keep_char(r.text, in.get());
    r.kind = choice_read::not_a_number;
    return r;
  }
  // Past INT_MAX the value stops growing: beyond int whatever digits follow.
  long long v = 0;
  while (is_digit(c = in.peek())) {
    keep_char(r.text, in.get());
    if (v <= INT_MAX) v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  r.kind = choice_read::choice;
  r.value = v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
  return r;
}

// One word: white space skipped, then everything up to the next white space.
std::optional<std::string> read_name(std::istream& in) {
  skip_space(in);
  std::string name;
  while (at_word(in)) name.push_back(static_cast<char>(in.get()));
  if (name.empty()) return std::nullopt;
  return name;
}

// Runs a request; running out of memory refuses it like any other failure,
// and the run goes on.
template <class Operation>
auto guarded(Operation op) -> decltype(op()) {
  try {
    return op();
  } catch (const std::bad_alloc&) {
    return tabfunc::refused("out of memory");
  }
}

class menu {
 public:
  explicit menu(menu_io& io) : io_(io) {}

  int run() {
    for (;;) {
      if (!show()) return output_failed();
      const choice_read choice = read_choice(io_.in);
      if (choice.kind == choice_read::end) return 0;
      if (choice.kind == choice_read::not_a_number) {
        not_a_choice(choice.text);
        continue;
      }
      switch (choice.value) {
        case 1: load(newf1, first_loaded_, "the first table"); break;
        case 2: load(newf2, second_loaded_, "the second table"); break;
        case 3: keep(newf3, of_both([&] { return newf1 + newf2; }), "sum"); break;
        case 4: keep(newf4, of_both([&] { return newf1 - newf2; }), "difference"); break;
        case 5: keep(newf5, of_both([&] { return newf1 * newf2; }), "product"); break;
        case 6: write(of_sum([&] { return newf3.Inter(0.5); }), "interpolation"); break;
        case 7: write(of_sum([&] { return newf3.Approxy(io_.fit_progress); }), "line"); break;
        case 8: return 0;
        default: not_a_choice(choice.text); break;
      }
    }
  }

 private:
  // Clears the console and shows the menu, then the messages held back from
  // the pass before; false when standard output cannot be written.
  bool show() {
    io_.clear_console();
    for (std::string_view line : menu_lines) io_.out << line << '\n' << std::flush;
    if (!io_.out) return false;
    release_held();
    return true;
  }

  int output_failed() {
    const int err = errno;
    release_held();
    io_.err << "tabfunc: standard output cannot be written"
            << (err != 0 ? std::string(": ") + std::strerror(err) : std::string()) << '\n';
    return 1;
  }

  // One line on the error stream. Where the next clear would erase it before
  // it is read, it is held back and shown below the next menu.
  void say(const std::string& line) {
    if (io_.hold_messages) {
      held_ += "tabfunc: " + line + '\n';
    } else {
      io_.err << "tabfunc: " << line << '\n' << std::flush;
    }
  }

  void release_held() {
    if (held_.empty()) return;
    io_.err << held_ << std::flush;
    held_.clear();
  }

  void not_a_choice(std::string_view typed) {
    // Appended piece by piece: "'" + std::string trips a false -Wrestrict
    // warning of g++ 12 in optimised builds.
    std::string line(1, '\'');
    line += tabfunc::brief(typed);
    line += "' is not a choice: type 1 to 8";
    say(line);
  }

  void report_missing_name(std::string_view what) {
    say("input ended where the file name for " + std::string(what) + " was due");
  }

  void load(func& slot, bool& loaded, std::string_view which) {
    const std::optional<std::string> name = read_name(io_.in);
    if (!name) return report_missing_name(which);
    const result<void> read = guarded([&] { return slot.input(*name); });
    if (!read) {
      say(tabfunc::brief(*name) + ": " + read.why() + "; " + std::string(which) + " is unchanged");
      return;
    }
    loaded = true;
    if (slot.empty())
      say(tabfunc::brief(*name) + ": " + std::string(which) + " now holds no points");
  }

  // Choices 3 to 5 need both tables loaded.
  template <class Operation>
  auto of_both(Operation op) -> decltype(op()) {
    if (!first_loaded_) return tabfunc::refused("the first table is not loaded yet");
    if (!second_loaded_) return tabfunc::refused("the second table is not loaded yet");
    return guarded(op);
  }

  // Choices 6 and 7 work on the sum alone; without one there is nothing to do.
  template <class Operation>
  auto of_sum(Operation op) -> decltype(op()) {
    if (newf3.empty()) return tabfunc::refused("no sum has been computed yet");
    return guarded(op);
  }

  // The result goes into its slot before its file is named: the slot holds
  // the new result whatever the writing then does.
  void keep(func& slot, result<func> computed, std::string_view what) {
    if (!computed) return refuse(what, computed.why());
    slot = std::move(computed).value();
    deliver(slot, what);
  }

  void write(const result<func>& computed, std::string_view what) {
    if (!computed) return refuse(what, computed.why());
    deliver(*computed, what);
  }

  void write(const result<line_fit>& computed, std::string_view what) {
    if (!computed) return refuse(what, computed.why());
    if (!computed->remark.empty()) say(std::string(what) + ": " + computed->remark);
    deliver(computed->line, what);
  }

  // Nothing was computed: the file name is still consumed, and the file left alone.
  void refuse(std::string_view what, const std::string& why) {
    const std::optional<std::string> name = read_name(io_.in);
    say(std::string(what) + " not computed: " + why + "; " +
        (name ? tabfunc::brief(*name) + " is left as it was" : "input ended before its file name"));
  }

  // Writes `table` to the file named next.
  void deliver(const func& table, std::string_view what) {
    const std::optional<std::string> name = read_name(io_.in);
    if (!name) return report_missing_name("the " + std::string(what));
    const result<void> written = guarded([&] { return table.output(*name, io_.fmt); });
    if (!written) say(tabfunc::brief(*name) + ": " + written.why());
  }

  menu_io& io_;
  std::string held_;
  bool first_loaded_ = false;
  bool second_loaded_ = false;
  func newf1;
  func newf2;
  func newf3;
  func newf4;
  func newf5;
};

}  // namespace

int run_menu(menu_io io) { return menu(io).run(); }
