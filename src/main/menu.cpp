#include "main/menu.h"

#include <array>
#include <climits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "func/func.h"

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

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_space(std::istream& in) {
  while (is_space(in.peek())) in.get();
}

enum class read_result { choice, skipped, end };

// Reads a choice as formatted integer extraction would: an optional sign and
// decimal digits, stopping at the first character that cannot continue the
// number, which stays in the input ("3sum.txt" is 3, then "sum.txt"). A word
// that does not start a number is skipped whole; a number beyond the int
// range reads as 0, an unknown choice.
read_result read_choice(std::istream& in, int& choice) {
  skip_space(in);
  int c = in.peek();
  if (c == std::istream::traits_type::eof()) return read_result::end;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.get();
    c = in.peek();
  }
  if (!is_digit(c)) {
    while (in.peek() != std::istream::traits_type::eof() && !is_space(in.peek())) in.get();
    return read_result::skipped;
  }
  long long v = 0;
  bool in_range = true;
  while (is_digit(c = in.peek())) {
    in.get();
    v = v * 10 + (c - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) {
      in_range = false;
      v = 0;
    }
  }
  if (negative) v = -v;
  choice = in_range && v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
  return read_result::choice;
}

// One word: white space skipped, then everything up to the next white space.
std::optional<std::string> read_name(std::istream& in) {
  skip_space(in);
  std::string name;
  while (in.peek() != std::istream::traits_type::eof() && !is_space(in.peek())) {
    name.push_back(static_cast<char>(in.get()));
  }
  if (name.empty()) return std::nullopt;
  return name;
}

// Runs a request; running out of memory refuses it like any other failure,
// in the form the request's result takes, and the run goes on.
template <class Operation>
auto guarded(Operation op) -> decltype(op()) {
  constexpr const char* why = "out of memory";
  try {
    return op();
  } catch (const std::bad_alloc&) {
    if constexpr (std::is_same_v<decltype(op()), outcome>) {
      return outcome::refused(why);
    } else {
      return why;
    }
  }
}

class menu {
 public:
  explicit menu(menu_io& io) : io_(io) {}

  int run() {
    for (;;) {
      show();
      int p = 0;
      switch (read_choice(io_.in, p)) {
        case read_result::end: return 0;
        case read_result::skipped: continue;
        case read_result::choice: break;
      }
      switch (p) {
        case 1: load(newf1, "the first table"); break;
        case 2: load(newf2, "the second table"); break;
        case 3: keep(newf3, guarded([&] { return newf1 + newf2; }), "sum"); break;
        case 4: keep(newf4, guarded([&] { return newf1 - newf2; }), "difference"); break;
        case 5: keep(newf5, guarded([&] { return newf1 * newf2; }), "product"); break;
        case 6: write(of_sum([&] { return newf3.Inter(0.5); }), "interpolation"); break;
        case 7: write(of_sum([&] { return newf3.Approxy(io_.fit_progress); }), "line"); break;
        case 8: return 0;
        default: break;
      }
    }
  }

 private:
  void show() {
    io_.clear_console();
    for (std::string_view line : menu_lines) io_.out << line << '\n' << std::flush;
  }

  void report_missing_name(std::string_view what) {
    io_.err << "tabfunc: input ended where the file name for the " << what << " was due\n";
  }

  void load(func& slot, std::string_view which) {
    const std::optional<std::string> name = read_name(io_.in);
    if (!name) return report_missing_name(which);
    const std::optional<std::string> why = guarded([&] { return slot.input(*name); });
    if (why) io_.err << "tabfunc: " << *name << ": " << *why << "; " << which << " is unchanged\n";
  }

  // Choices 6 and 7 work on the sum alone; without one there is nothing to do.
  template <class Operation>
  outcome of_sum(Operation op) {
    if (newf3.empty()) return outcome::refused("no sum has been computed yet");
    return guarded(op);
  }

  // The result goes into its slot before its file is named: the slot holds
  // the new result whatever the writing then does.
  void keep(func& slot, outcome result, std::string_view what) {
    if (!result.table) return deliver(nullptr, result.note, what);
    slot = std::move(*result.table);
    deliver(&slot, result.note, what);
  }

  void write(const outcome& result, std::string_view what) {
    deliver(result.table ? &*result.table : nullptr, result.note, what);
  }

  // Writes `table` to the file named next. Where nothing was computed
  // (`table` null) the name is still consumed, and the file left alone.
  void deliver(const func* table, const std::string& note, std::string_view what) {
    const std::optional<std::string> name = read_name(io_.in);
    if (table == nullptr) {
      io_.err << "tabfunc: " << what << " not computed: " << note << "; "
              << (name ? *name + " is left as it was" : "input ended before its file name") << '\n';
      return;
    }
    if (!note.empty()) io_.err << "tabfunc: " << what << ": " << note << '\n';
    if (!name) return report_missing_name(what);
    const std::optional<std::string> why = guarded([&] { return table->output(*name, io_.fmt); });
    if (why) io_.err << "tabfunc: " << *name << ": " << *why << '\n';
  }

  menu_io& io_;
  func newf1;
  func newf2;
  func newf3;
  func newf4;
  func newf5;
};

}  // namespace

int run_menu(menu_io io) { return menu(io).run(); }
