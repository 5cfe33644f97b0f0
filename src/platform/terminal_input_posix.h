#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/terminal_input.h"

// What the POSIX readers of a terminal share.
namespace tabfunc::platform {

/// One read(2) of standard input into `buffer`: the bytes read, 0 at its
/// end or on an error; nullopt where an interrupt came first or during the
/// read (the interrupt flag is set then).
std::optional<std::size_t> read_standard_input(char* buffer, std::size_t size);

/// How many bytes standard input has waiting, typed ahead or pasted; 0
/// where that cannot be told.
std::size_t standard_input_waiting();

/// What a reader does with a read that Ctrl-C ended: the interrupt is
/// taken, and at the menu a second Ctrl-C in a row on an empty line ends
/// the program.
class ctrl_c_at_terminal {
 public:
  /// A read ended by Ctrl-C, where a file name was due or at the menu,
  /// on a line that held nothing yet or something. May end the program.
  void interrupted(bool name_due, bool line_empty);

  /// A line was entered: the next Ctrl-C is a first one again.
  void line_read() { after_menu_ctrl_c_ = false; }

 private:
  bool after_menu_ctrl_c_ = false;
};

/// Standard input without line editing: lines as the terminal's line
/// discipline gives them, prompts written to standard error. With
/// `err_terminal`, the echo of Ctrl-C and the end of input that Ctrl-D gives
/// are followed there by a line end, so that what comes next starts a line
/// of its own; a standard error that is a file gets none.
std::unique_ptr<terminal_input> open_plain_terminal_input(bool err_terminal);

}  // namespace tabfunc::platform
