#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace tabfunc {

/// The menu's entries by number, as a choice names them.
enum class choice : int {
  help = -1,  // "?" or "help": what the entries do and what is loaded
  none = 0,   // a word that is no choice
  load_first = 1,
  load_second,
  sum,
  difference,
  product,
  interpolation,
  line,
  end,
};

/// One entry of the menu: its line on standard output, whether a file name
/// follows the choice, and what it does in English, for the help.
struct menu_entry {
  choice number;
  std::string_view line;
  bool takes_name;
  std::string_view help;
};

/// The menu's grammar: every entry in the order the menu shows them. A new
/// choice is one row here and one line in the dispatch (requests.cpp).
inline constexpr std::array<menu_entry, 8> menu_entries = {{
    {choice::load_first, "1 - Vvesti pervuu function", true,
     "load the first table from the file named next"},
    {choice::load_second, "2 - Vvesti vtoruu function", true,
     "load the second table from the file named next"},
    {choice::sum, "3 - Slozhit' function", true,
     "first + second over their common range, kept as the sum and written to the file"},
    {choice::difference, "4 - Vichest' function", true, "first - second, kept and written"},
    {choice::product, "5 - Umnozhit' function", true, "first * second, kept and written"},
    {choice::interpolation,
     "6 - Interpolirovat' function, kotoraya poluchilas' v rezultate slozhenia", true,
     "the sum interpolated onto a grid of step 0.5, written to the file"},
    {choice::line, "7 - Aproksimirovat' function, kotoraya poluchilas' v rezultate slozhenia", true,
     "the least-squares straight line of the sum, written to the file"},
    {choice::end, "8 - Vihod", false, "end the program"},
}};

/// Writes the menu's lines to `out`; false where it cannot be written.
bool show_menu(std::ostream& out);

/// The number a message names `c` by.
constexpr int number_of(choice c) { return static_cast<int>(c); }

/// The choice a whole word of `bytes` bytes makes, `word` its beginning: an
/// optional sign and decimal digits of a value from 1 to 8, or "?" or "help"
/// for choice::help; choice::none for anything else ("3.5", "3abc", "1e0", "9x", a number beyond
/// int, a word longer than what was kept of it), so that no typo is split into a choice and a name.
choice choice_of(std::string_view word, std::uint64_t bytes);

/// Whether `c` is followed by a file name.
bool takes_name(choice c);

/// Whether a file name is due after `before`, a menu line up to the word
/// being typed: one choice that takes a name and the blanks after it
/// ("3 " before "su"). The line editor completes file names there.
bool name_due_after(std::string_view before);

}  // namespace tabfunc
