#pragma once

#include <string>

#include "number/number_format.h"

namespace tabfunc {

/// What the help tells of a table slot.
struct slot_state {
  bool loaded = false;
  std::string name;  ///< the file's, as a message quotes it
  int n = 0;
  double a = 0;
  double b = 0;
  double dx = 0;
};

/// What the help tells of the dialogue's tables.
struct tables_state {
  slot_state first;
  slot_state second;
  bool sum_made = false;
  bool sum_of_tables_held = false;  ///< no table was loaded since the sum
  std::string sum_of;               ///< "FIRST and SECOND", the files of the sum
};

/// The help that "?" or "help" at the menu shows, lines ending in '\n': one
/// line per menu entry, the tables loaded (file, points, range and step,
/// numbers as `fmt` writes them), whether the sum is of the tables held
/// now, and the keys at a terminal.
std::string help_text(const tables_state& state, tabfunc::number_format fmt);

}  // namespace tabfunc
