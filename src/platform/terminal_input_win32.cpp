// The Windows console edits the line and keeps its history itself: standard
// input is read as it is.

#include "platform/terminal_input.h"

namespace tabfunc::platform {

std::unique_ptr<terminal_input> open_terminal_input(terminal_options /*options*/) {
  return nullptr;
}

}  // namespace tabfunc::platform
