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
  std::ostream& err;  ///< one line for every refused request
  std::function<void()> clear_console;
  platform::number_format fmt;
  /// Told how far the least-squares line (choice 7) has come; may be empty.
  progress_callback fit_progress = {};
};

/// The program's dialogue: clears the console, shows the eight menu lines and
/// carries out the choice read, until choice 8 or the end of the input.
/// Choices 1 to 7 are followed by one file name. A word that is no number is
/// skipped, and any other number is an unknown choice that changes nothing.
/// Every refused request leaves the tables and the named file as they were and
/// says why on `err`. Returns the exit status, 0.
int run_menu(menu_io io);
