// A POSIX build without libedit: lines are read as the terminal gives them.

#include "platform/terminal_input.h"
#include "platform/terminal_input_posix.h"

namespace tabfunc::platform {

std::unique_ptr<terminal_input> open_terminal_input(bool edit, name_due_rule /*name_due_after*/) {
  return open_plain_terminal_input(edit);
}

}  // namespace tabfunc::platform
