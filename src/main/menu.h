#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "func/progress.h"
#include "platform/number_format.h"

/// Where the menu loop talks to the world.
struct menu_io {
  std::istream& in;   ///< choices and file names
  std::ostream& out;  ///< the menu, and nothing else
  std::ostream& err;  ///< one line for every request that did nothing, or a remark
  std::function<void()> clear_console;
  platform::number_format fmt;
  /// Told how far the least-squares line (choice 7) has come; may be empty.
  tabfunc::progress_callback fit_progress = {};
  /// Whether the clearing erases what `err` shows (both go to one terminal):
  /// then a pass's lines are held back and shown below the next menu.
  bool hold_messages = false;
};

/// The program's dialogue: clears the console, shows the eight menu lines and
/// carries out the choice read, until choice 8 or the end of the input.
/// Choices 1 to 7 are followed by one file name. A word that is no choice
/// changes nothing. Every request that does nothing leaves the tables and the
/// named file as they were and says why in one line on `err`. Returns the exit
/// status: 0, or 1 when `out` cannot be written, which ends the run at once.
int run_menu(menu_io io);
