#pragma once

#include <ostream>

namespace tabfunc::platform {

/// Whether standard input comes from a terminal.
bool stdin_is_terminal();

/// Whether standard output goes to a terminal.
bool stdout_is_terminal();

/// Whether standard error goes to a terminal.
bool stderr_is_terminal();

/// Whether the terminal can be cleared: on POSIX, TERM names a terminal
/// type (it is set, not empty and not "dumb"); a Windows console always can.
bool terminal_can_clear();

/// Clears the screen of the console behind `out`. On a terminal this writes the
/// ANSI sequence for "cursor home, erase display"; when `terminal` is false it
/// writes nothing, so that a piped run shows exactly what the program prints.
/// On Windows it runs the console's "cls" command instead.
void clear_console(std::ostream& out, bool terminal);

}  // namespace tabfunc::platform
