#include "main/menu.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "core/text.h"
#include "func/fit.h"
#include "func/func.h"
#include "func/notes.h"

namespace tabfunc {

namespace {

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

using traits = std::istream::traits_type;

void skip_space(std::streambuf& in) {
  while (is_space(in.sgetc())) in.sbumpc();
}

bool at_word(std::streambuf& in) {
  const int c = in.sgetc();
  return c != traits::eof() && !is_space(c);
}

// What a message may quote of a word is kept; the rest is read and dropped,
// so that a word of megabytes costs no more memory than a short one.
// Reads the rest of a word, keeping its first `keep` bytes in `kept`;
// returns how many bytes it had.
std::uint64_t read_word(std::streambuf& in, std::string& kept, std::size_t keep) {
  std::uint64_t bytes = 0;
  for (int c; (c = in.sgetc()) != traits::eof() && !is_space(c); in.sbumpc()) {
    ++bytes;
    if (kept.size() < keep) kept.push_back(static_cast<char>(c));
  }
  return bytes;
}

// A word at the menu: a choice when it is wholly a number from 1 to 8.
struct choice_read {
  bool end = false;  // the input ended before a word
  int choice = 0;    // 1 to 8; 0 for a word that is none
  std::string text;  // its beginning as typed, for a message
};

// The choice a whole word makes: an optional sign and decimal digits, of a
// value from 1 to 8; 0 for anything else ("3.5", "3abc", "1e0", "9x", a
// number beyond int), so that no typo is split into a choice and a name.
int choice_of(std::string_view word, std::uint64_t bytes) {
  if (bytes != word.size()) return 0;
  const bool negative = strip_sign(word);
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::size_t lead = std::min(word.find_first_not_of('0'), word.size());
  word.remove_prefix(lead);
  if (negative || word.size() != 1) return 0;
  const int value = word.front() - '0';
  return value >= 1 && value <= 8 ? value : 0;
}

choice_read read_choice(std::streambuf& in, std::string start = {}) {
  choice_read r;
  if (start.empty()) {
    skip_space(in);
    if (!at_word(in)) {
      r.end = true;
      return r;
    }
  }
  r.text = std::move(start);
  const std::uint64_t started = r.text.size();
  r.choice = choice_of(r.text, started + read_word(in, r.text, brief_bytes));
  return r;
}

// A UTF-8 byte order mark at the very start of the input, as an editor may
// save a dialogue file, is skipped. Returns the bytes read of what turned
// out to be no mark: the start of the first word.
std::string skip_byte_order_mark(std::streambuf& in) {
  std::string read;
  while (read.size() < byte_order_mark.size() &&
         in.sgetc() == traits::to_int_type(byte_order_mark[read.size()])) {
    read.push_back(static_cast<char>(in.sbumpc()));
  }
  return read == byte_order_mark ? std::string() : read;
}

// The first choice of the run, after a byte order mark. Bytes that began
// like one begin a word that is no choice.
choice_read read_first_choice(std::streambuf& in) {
  return read_choice(in, skip_byte_order_mark(in));
}

// A file name as typed: its first bytes, as many as a name may have and one
// more, and how many it had.
struct typed_name {
  std::string text;
  std::uint64_t bytes = 0;
};

std::string points(int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

// How a request ended, told by the loop once.
struct outcome {
  enum class kind { done, refused, cancelled };
  kind how = kind::done;
  bool written = false;  // whether a file was written
  std::string line;      // why it did nothing; empty when done
};

outcome done(bool written) { return {outcome::kind::done, written, {}}; }
outcome refused_with(std::string line) { return {outcome::kind::refused, false, std::move(line)}; }
outcome cancelled_with(std::string line) {
  return {outcome::kind::cancelled, false, std::move(line)};
}

class menu {
 public:
  explicit menu(menu_io& io) : io_(io), in_(*io.in.rdbuf()) {}

  int run() {
    for (const std::string& note : io_.notes_at_start) say(note);
    for (bool first = true;; first = false) {
      if (!show()) return output_failed();
      std::optional<int> status;
      // Running out of memory anywhere in a pass refuses what it was doing.
      try {
        status = pass(first);
      } catch (const std::bad_alloc&) {
        tell(refused_with("out of memory"));
      }
      if (status) return *status;
    }
  }

 private:
  // Reads a choice and carries it out; the exit status where the run ends.
  std::optional<int> pass(bool first) {
    // The first choice is read once the first menu shows: at a terminal,
    // looking for a byte order mark waits for the first line.
    const choice_read choice = first ? read_first_choice(in_) : read_choice(in_);
    if (io_.terminal) {
      if (std::optional<std::string> note = io_.terminal->take_note()) say(*note);
    }
    if (choice.end || choice.choice == 8) return finish();
    tell(carry_out(choice));
    return std::nullopt;
  }

  outcome carry_out(const choice_read& choice) {
    switch (choice.choice) {
      case 1: return load(newf1, first_, "the first table");
      case 2: return load(newf2, second_, "the second table");
      case 3: return compute_and_keep(newf3, "sum", [&] { return combined(arithmetic::sum); });
      case 4:
        return compute_and_keep(newf4, "difference",
                                [&] { return combined(arithmetic::difference); });
      case 5:
        return compute_and_keep(newf5, "product", [&] { return combined(arithmetic::product); });
      case 6: return compute_and_write("interpolation", [&] { return newf3.Inter(0.5, slices()); });
      case 7: return compute_and_write("line", [&] { return line_of_sum(); });
      default: return not_a_choice(choice.text);
    }
  }

  // Clears the console and shows the menu, then the messages held back since
  // the person last saw the screen, unless the next choice is typed ahead
  // already: its pass would clear them away at once. False when standard
  // output cannot be written.
  bool show() {
    io_.clear_console();
    for (std::string_view line : menu_lines) io_.out << line << '\n' << std::flush;
    if (!io_.out) return false;
    if (!held_.empty() && !typed_ahead()) release_held();
    return true;
  }

  // Whether more input is there already, typed ahead or piped, without
  // waiting for it; blanks and line ends on the way are read.
  bool typed_ahead() {
    while (in_.in_avail() > 0) {
      if (!is_space(in_.sgetc())) return true;
      in_.sbumpc();
    }
    return false;
  }

  // The end of the run: what is held is shown, and a run fed by a script
  // tells it of any refusal by its status.
  int finish() {
    release_held();
    return refusals_ != 0 && !io_.input_is_terminal ? 1 : 0;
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
    if (io_.hold_messages_for_menu) {
      held_ += "tabfunc: " + line + '\n';
    } else {
      io_.err << "tabfunc: " << line << '\n' << std::flush;
    }
  }

  // A line on the file `name`, as a message quotes it.
  void say_of(const std::string& name, const std::string& line) {
    std::string text = name;
    text += ": ";
    text += line;
    say(text);
  }

  // How a request ended: a request that did nothing is said, and counted
  // for the exit status.
  void tell(const outcome& o) {
    if (o.how == outcome::kind::done) return;
    ++refusals_;
    say(o.line);
  }

  void release_held() {
    if (held_.empty()) return;
    io_.err << held_ << std::flush;
    held_.clear();
  }

  static outcome not_a_choice(std::string_view typed) {
    // Appended piece by piece: "'" + std::string trips a false -Wrestrict
    // warning of g++ 12 in optimised builds.
    std::string line(1, '\'');
    line += brief(typed);
    line += "' is not a choice: type 1 to 8";
    return refused_with(std::move(line));
  }

  // The file name after a choice: refused where the input ends first, and
  // cancelled by Ctrl-C at the terminal. A person at the terminal who has
  // not typed it yet is asked for it, again after each empty line.
  result<typed_name> read_name_for(const std::string& prompt) {
    if (io_.terminal) io_.terminal->expect_file_name(true);
    result<typed_name> name = read_name(prompt);
    if (io_.terminal) io_.terminal->expect_file_name(false);
    return name;
  }

  result<typed_name> read_name(const std::string& prompt) {
    while (!typed_ahead()) {
      if (io_.ask_and_confirm) ask(prompt);
      const int c = in_.sgetc();
      if (c == traits::eof()) {
        if (io_.terminal && io_.terminal->take_interrupt()) return cancelled();
        return refused("input ended");
      }
      if (is_space(c)) in_.sbumpc();
    }
    typed_name name;
    name.bytes = read_word(in_, name.text, io_.longest_name + 1);
    return name;
  }

  void ask(const std::string& prompt) {
    if (io_.terminal) {
      io_.terminal->prompt(prompt);
    } else {
      io_.err << prompt << std::flush;
    }
  }

  // Why the system cannot take `name`; nullopt where it can.
  std::optional<std::string> name_problem(const typed_name& name) const {
    if (name.bytes > io_.longest_name) {
      return "file name too long: " + std::to_string(name.bytes) + " bytes, at most " +
             std::to_string(io_.longest_name);
    }
    if (name.text.find('\0') != std::string::npos) return "a file name cannot hold a NUL byte";
    return std::nullopt;
  }

  static std::string missing_name(std::string_view what) {
    return "input ended where the file name for " + std::string(what) + " was due";
  }

  // Runs `op` as a request that the person may cancel; running out of
  // memory refuses it like any other failure.
  template <class Operation>
  auto as_request(Operation op) -> decltype(op()) {
    if (io_.on_request) io_.on_request(true);
    auto r = [&]() -> decltype(op()) {
      try {
        return op();
      } catch (const std::bad_alloc&) {
        return refused("out of memory");
      }
    }();
    if (io_.on_request) io_.on_request(false);
    return r;
  }

  // The computations get the count of threads main resolved.
  using arithmetic = func::arithmetic_op;
  slice_options slices() const {
    slice_options slices;
    slices.threads = io_.threads;
    return slices;
  }
  result<func> combined(func::arithmetic_op op) const {
    return newf1.arithmetic(newf2, op, slices());
  }
  result<line_fit> line_of_sum() const {
    return newf3.Approxy(io_.fit_progress, io_.stop, nullptr, io_.threads);
  }

  // What the menu knows of a loaded table.
  struct loaded_table {
    bool loaded = false;
    std::string name;  // the file's, as a message quotes it
  };

  outcome load(func& slot, loaded_table& table, std::string_view which) {
    const std::string what(which);
    const result<typed_name> name = read_name_for("file to load as " + what + ": ");
    if (name.cancelled()) {
      return cancelled_with("loading cancelled: " + what +
                            " is unchanged, and no file was written");
    }
    if (!name) return refused_with(missing_name(which));
    const std::string shown = brief(name->text);
    if (const std::optional<std::string> problem = name_problem(*name)) {
      return refused_with(shown + ": " + *problem + "; " + what + " is unchanged");
    }
    func fresh;
    text_facts facts;
    const result<void> read =
        as_request([&] { return fresh.input(name->text, io_.stop, io_.threads, &facts); });
    if (read.cancelled()) {
      return cancelled_with("loading " + shown + " cancelled: " + what +
                            " is unchanged, and no file was written");
    }
    if (!read) return refused_with(shown + ": " + read.why() + "; " + what + " is unchanged");
    slot = std::move(fresh);
    table = {true, shown};
    if (newf3_made_) sum_outdated_ = true;
    if (slot.empty()) say_of(shown, what + " now holds no points");
    if (facts.one_point_a_line) say_of(shown, "read as a file tabfunc writes: one point a line");
    for (const std::string& note : load_notes(slot, io_.numbers, io_.threads)) say_of(shown, note);
    if (const std::string note =
            ignored_words_note(facts.words_after, slot.get_n(), facts.count_shares_its_line);
        !note.empty()) {
      say_of(shown, note);
    }
    if (slot.empty()) return done(false);
    if (io_.ask_and_confirm) say_of(shown, points(slot.get_n()) + " loaded as " + what);
    return done(false);
  }

  // Choices 3 to 5 need both tables loaded. The result goes into its slot
  // whatever the writing then does, unless the request is cancelled, which
  // leaves every table as it was.
  template <class Compute>
  outcome compute_and_keep(func& slot, std::string_view what, Compute compute) {
    const result<typed_name> name = read_name_for(result_prompt(what));
    if (name.cancelled()) return cancelled_at_name(what);
    outcome written;
    result<func> computed = as_request([&]() -> result<func> {
      if (!first_.loaded) return refused("the first table is not loaded yet");
      if (!second_.loaded) return refused("the second table is not loaded yet");
      result<func> r = compute();
      if (r && name) written = write_result(*r, *name, what);
      return r;
    });
    if (!computed) return not_computed(computed, name, what);
    if (written.how == outcome::kind::cancelled) return written;
    slot = std::move(computed).value();
    if (&slot == &newf3) {
      newf3_made_ = true;
      sum_outdated_ = false;
      sum_of_ = first_.name + " and " + second_.name;
    }
    if (!name) return refused_with(missing_name("the " + std::string(what)));
    return written;
  }

  // Choices 6 and 7 work on the sum alone; the result is written and not kept.
  template <class Compute>
  outcome compute_and_write(std::string_view what, Compute compute) {
    const result<typed_name> name = read_name_for(result_prompt(what));
    if (name.cancelled()) return cancelled_at_name(what);
    outcome written;
    auto computed = as_request([&]() -> decltype(compute()) {
      if (newf3.empty()) return refused("no sum has been computed yet");
      if (sum_outdated_) {
        say(std::string(what) + ": the sum is of " + sum_of_ +
            ", the tables loaded before those held now");
      }
      auto r = compute();
      if (r) remark(*r, what);
      if (r && name) written = write_result(table_of(*r), *name, what);
      return r;
    });
    if (!computed) return not_computed(computed, name, what);
    if (!name) return refused_with(missing_name("the " + std::string(what)));
    return written;
  }

  static std::string result_prompt(std::string_view what) {
    return "file to write the " + std::string(what) + " to: ";
  }

  static outcome cancelled_at_name(std::string_view what) {
    return cancelled_with("the " + std::string(what) + " cancelled: no file was written");
  }

  // A computation that gave no table: cancelled or refused.
  template <class Computed>
  static outcome not_computed(const Computed& computed, const result<typed_name>& name,
                              std::string_view what) {
    const std::string left =
        name ? brief(name->text) + " is left as it was" : "input ended before its file name";
    if (computed.cancelled()) {
      return cancelled_with("the " + std::string(what) + " cancelled: no file was written; " +
                            left);
    }
    return refused_with(std::string(what) + " not computed: " + computed.why() + "; " + left);
  }

  static const func& table_of(const func& t) { return t; }
  static const func& table_of(const line_fit& fit) { return fit.line; }

  // The fit's word on a line it could not make reliable.
  void remark(const func& /*table*/, std::string_view /*what*/) {}
  void remark(const line_fit& fit, std::string_view what) {
    if (!fit.remark.empty()) say(std::string(what) + ": " + fit.remark);
  }

  // Writes `table` to the file `name`, with its notes.
  outcome write_result(const func& table, const typed_name& name, std::string_view what) {
    const std::string shown = brief(name.text);
    if (const std::optional<std::string> problem = name_problem(name)) {
      return refused_with(shown + ": " + *problem);
    }
    const result<file_written> written =
        table.output(name.text, io_.numbers, io_.stop, io_.threads);
    if (written.cancelled()) {
      // A file written in place says what it holds now.
      return cancelled_with("the " + std::string(what) + " cancelled: " +
                            (written.why() == cancelled_reason
                                 ? "no file was written; " + shown + " is left as it was"
                                 : shown + " " + written.why()));
    }
    if (!written) return refused_with(shown + ": " + written.why());
    for (const std::string& note : write_notes(table, io_.numbers, io_.threads))
      say_of(shown, note);
    if (io_.ask_and_confirm) {
      say_of(shown,
             points(table.get_n()) + " written (the " + std::string(what) + ")" +
                 (written->in_place_for_folder ? "; written in place: the folder cannot be written"
                                               : ""));
    }
    return done(true);
  }

  menu_io& io_;
  std::streambuf& in_;
  std::string held_;
  int refusals_ = 0;
  loaded_table first_;
  loaded_table second_;
  bool newf3_made_ = false;
  // Whether a table was loaded since the sum in newf3 was made, and from
  // which files that sum came.
  bool sum_outdated_ = false;
  std::string sum_of_;
  func newf1;
  func newf2;
  func newf3;
  func newf4;
  func newf5;
};

}  // namespace

int run_menu(menu_io io) { return menu(io).run(); }

}  // namespace tabfunc
