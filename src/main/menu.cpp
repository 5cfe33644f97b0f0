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

#include "core/text.h"
#include "func/fit.h"
#include "func/func.h"
#include "func/notes.h"

namespace tabfunc {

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
void keep_char(std::string& kept, int c) {
  if (kept.size() < brief_bytes) kept.push_back(static_cast<char>(c));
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

// A UTF-8 byte order mark at the very start of the input, as an editor may
// save a dialogue file, is skipped. Returns the bytes read of what turned
// out to be no mark: the start of the first word.
std::string skip_byte_order_mark(std::istream& in) {
  constexpr std::string_view mark = byte_order_mark;
  std::string read;
  while (read.size() < mark.size() &&
         in.peek() == std::istream::traits_type::to_int_type(mark[read.size()])) {
    read.push_back(static_cast<char>(in.get()));
  }
  return read == mark ? std::string() : read;
}

// The first choice of the run, after a byte order mark. Bytes that began
// like one begin a word that is no choice.
choice_read read_first_choice(std::istream& in) {
  std::string no_mark = skip_byte_order_mark(in);
  if (no_mark.empty()) return read_choice(in);
  while (at_word(in)) keep_char(no_mark, in.get());
  return {choice_read::not_a_number, 0, std::move(no_mark)};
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

std::string points(int n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

class menu {
 public:
  explicit menu(menu_io& io) : io_(io) {}

  int run() {
    for (const std::string& note : io_.notes_at_start) say(note);
    for (bool first = true;; first = false) {
      if (!show()) return output_failed();
      // The first choice is read once the first menu shows: at a terminal,
      // looking for a byte order mark waits for the first line.
      const choice_read choice = first ? read_first_choice(io_.in) : read_choice(io_.in);
      if (choice.kind == choice_read::end) return finish();
      if (choice.kind == choice_read::not_a_number) {
        not_a_choice(choice.text);
        continue;
      }
      switch (choice.value) {
        case 1: load(newf1, first_loaded_, "the first table"); break;
        case 2: load(newf2, second_loaded_, "the second table"); break;
        case 3: keep(newf3, "sum", [&] { return combined(arithmetic::sum); }); break;
        case 4: keep(newf4, "difference", [&] { return combined(arithmetic::difference); }); break;
        case 5: keep(newf5, "product", [&] { return combined(arithmetic::product); }); break;
        case 6: write("interpolation", [&] { return newf3.Inter(0.5, slices()); }); break;
        case 7: write("line", [&] { return line_of_sum(); }); break;
        case 8: return finish();
        default: not_a_choice(choice.text); break;
      }
    }
  }

 private:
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
    std::streambuf& buf = *io_.in.rdbuf();
    while (buf.in_avail() > 0) {
      if (!is_space(buf.sgetc())) return true;
      buf.sbumpc();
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
    if (io_.hold_messages) {
      held_ += "tabfunc: " + line + '\n';
    } else {
      io_.err << "tabfunc: " << line << '\n' << std::flush;
    }
  }

  // A request that did nothing: said, and counted for the exit status.
  void refusal(const std::string& line) {
    ++refusals_;
    say(line);
  }

  void confirm(const std::string& line) {
    if (io_.person_looking) say(line);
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
    refusal(line);
  }

  // The file name after a choice. A person at the terminal who has not typed
  // it yet is asked for it.
  std::optional<std::string> read_name_for(const std::string& prompt) {
    if (io_.person_looking && !typed_ahead()) io_.err << prompt << std::flush;
    return read_name(io_.in);
  }

  void report_missing_name(std::string_view what) {
    refusal("input ended where the file name for " + std::string(what) + " was due");
  }

  // Runs `op` as a request that the person may cancel.
  template <class Operation>
  auto running(Operation op) -> decltype(op()) {
    if (io_.request_running) io_.request_running(true);
    auto r = guarded(op);
    if (io_.request_running) io_.request_running(false);
    return r;
  }

  bool cancelled() const { return tabfunc::stop_requested(io_.stop); }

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

  void load(func& slot, bool& loaded, std::string_view which) {
    const std::optional<std::string> name =
        read_name_for("file to load as " + std::string(which) + ": ");
    if (!name) return report_missing_name(which);
    func fresh;
    const result<void> read = running([&] { return fresh.input(*name, io_.stop, io_.threads); });
    // A load that the person stopped is dropped, even one that got to the end.
    if (cancelled()) {
      return refusal("loading " + tabfunc::brief(*name) + " cancelled: " + std::string(which) +
                     " is unchanged, and no file was written");
    }
    if (!read) {
      return refusal(tabfunc::brief(*name) + ": " + read.why() + "; " + std::string(which) +
                     " is unchanged");
    }
    slot = std::move(fresh);
    loaded = true;
    if (slot.empty()) {
      say(tabfunc::brief(*name) + ": " + std::string(which) + " now holds no points");
      return;
    }
    for (const std::string& note : tabfunc::load_notes(slot, io_.fmt, io_.threads))
      say(tabfunc::brief(*name) + ": " + note);
    confirm(tabfunc::brief(*name) + ": " + points(slot.get_n()) + " loaded as " +
            std::string(which));
  }

  // Choices 3 to 5 need both tables loaded. The result goes into its slot
  // whatever the writing then does, unless the person cancels the request,
  // which leaves every table as it was.
  template <class Compute>
  void keep(func& slot, std::string_view what, Compute compute) {
    const std::optional<std::string> name = ask_result_name(what);
    bool written = false;
    result<func> computed = running([&]() -> result<func> {
      if (!first_loaded_) return tabfunc::refused("the first table is not loaded yet");
      if (!second_loaded_) return tabfunc::refused("the second table is not loaded yet");
      result<func> r = compute();
      if (r && name && !cancelled()) written = deliver(*r, *name, what);
      return r;
    });
    if (!settle(computed, name, what, written)) return;
    slot = std::move(computed).value();
  }

  // Choices 6 and 7 work on the sum alone; the result is written and not kept.
  template <class Compute>
  void write(std::string_view what, Compute compute) {
    const std::optional<std::string> name = ask_result_name(what);
    bool written = false;
    auto computed = running([&]() -> decltype(compute()) {
      if (newf3.empty()) return tabfunc::refused("no sum has been computed yet");
      auto r = compute();
      if (r && !cancelled()) remark(*r, what);
      if (r && name && !cancelled()) written = deliver(table_of(*r), *name, what);
      return r;
    });
    settle(computed, name, what, written);
  }

  std::optional<std::string> ask_result_name(std::string_view what) {
    return read_name_for("file to write the " + std::string(what) + " to: ");
  }

  static const func& table_of(const func& t) { return t; }
  static const func& table_of(const line_fit& fit) { return fit.line; }

  // The fit's word on a line it could not make reliable.
  void remark(const func& /*table*/, std::string_view /*what*/) {}
  void remark(const line_fit& fit, std::string_view what) {
    if (!fit.remark.empty()) say(std::string(what) + ": " + fit.remark);
  }

  // Tells how a request of choices 3 to 7 ended; whether its result stands.
  template <class Computed>
  bool settle(const Computed& computed, const std::optional<std::string>& name,
              std::string_view what, bool written) {
    // A cancel that came after the file was written is too late to undo it.
    if (cancelled() && !written) {
      refusal("the " + std::string(what) + " cancelled: no file was written" +
              (name ? "; " + tabfunc::brief(*name) + " is left as it was" : std::string()));
      return false;
    }
    if (!computed) {
      refusal(std::string(what) + " not computed: " + computed.why() + "; " +
              (name ? tabfunc::brief(*name) + " is left as it was"
                    : "input ended before its file name"));
      return false;
    }
    if (!name) report_missing_name("the " + std::string(what));
    return true;
  }

  // Writes `table` to the file `name`, with its notes: whether it was written.
  bool deliver(const func& table, const std::string& name, std::string_view what) {
    const result<void> written =
        guarded([&] { return table.output(name, io_.fmt, io_.stop, io_.threads); });
    if (!written) {
      if (!cancelled()) refusal(tabfunc::brief(name) + ": " + written.why());
      return false;
    }
    for (const std::string& note : tabfunc::write_notes(table, io_.fmt, io_.threads))
      say(tabfunc::brief(name) + ": " + note);
    confirm(tabfunc::brief(name) + ": " + points(table.get_n()) + " written (the " +
            std::string(what) + ")");
    return true;
  }

  menu_io& io_;
  std::string held_;
  int refusals_ = 0;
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

}  // namespace tabfunc
