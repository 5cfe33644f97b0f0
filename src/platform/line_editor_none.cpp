// A POSIX build without libedit: lines are read as the terminal gives them.

#include "platform/terminal_input.h"
#include "platform/terminal_input_posix.h"

namespace tabfunc::platform {

std::unique_ptr<terminal_input> open_terminal_input(terminal_options options) {
  return open_plain_terminal_input(options.edit);
}

}  // namespace tabfunc::platform
