/*
 * Builds the help as one string from two sources: the rows of menu_entries, and a snapshot of the
 * tables passed in by the caller. A row added to menu_entries therefore shows up here with no
 * change, while the notes on quoting and keys are fixed text. Nothing is printed or kept between
 * calls.
 */
#include "main/help.h"

#include "main/menu_choices.h"

namespace tabfunc {

namespace {

std::string slot_line(std::string_view which, const slot_state& slot, tabfunc::number_format fmt) {
  std::string line = "  ";
  line += which;
  if (!slot.loaded) return line + ": not loaded\n";
  line += ": " + slot.name + ", " + std::to_string(slot.n) + (slot.n == 1 ? " point" : " points");
  // A table of no points has no range or step to tell, so with n == 0 the line stops after "0
  // points".
  if (slot.n > 0) {
    line += ", " + number_text(slot.a, fmt) + " to " + number_text(slot.b, fmt) + ", step " +
            number_text(slot.dx, fmt);
  }
  return line + '\n';
}

}  // namespace

std::string help_text(const tables_state& state, tabfunc::number_format fmt) {
  std::string text = "The menu: type a choice, then a file name where one is due\n";
  for (const menu_entry& entry : menu_entries) {
    text += "  " + std::to_string(number_of(entry.number)) + "  ";
    text += entry.help;
    text += '\n';
  }
  text += "Tables:\n";
  text += slot_line("first", state.first, fmt);
  text += slot_line("second", state.second, fmt);
  if (!state.sum_made) {
    text += "  sum: none computed yet\n";
  } else {
    // The sum outlives a later load, so its origin is told.
    text += "  sum: of " + state.sum_of +
            (state.sum_of_tables_held ? ", the tables held now\n"
                                      : ", tables loaded before those held now\n");
  }
  text +=
      "A file name with blanks goes in quotes: \"my sum.txt\" or 'my sum.txt'; ~/ at its start\n"
      "is the home folder.\n"
      "Keys at a terminal:\n"
      "  Tab     completes a file name\n"
      "  Up      recalls an earlier line; Ctrl-R searches them\n"
      "  Ctrl-L  clears the screen and shows the menu again\n"
      "  Ctrl-C  throws away the line typed, or cancels the request; twice at the menu, ends\n"
      "  Ctrl-D  on an empty line, ends\n";
  return text;
}

}  // namespace tabfunc
