#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace tabfunc::platform {

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool terminal_can_clear() {
  // A terminal of unknown type, or one that says it has no cursor control,
  // would show the sequence as text.
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

void clear_console(std::ostream& out, bool terminal) {
  if (!terminal) return;
  // ESC[H moves the cursor to the top left corner, ESC[2J erases the screen.
  out << "\x1b[H\x1b[2J" << std::flush;
}

}  // namespace tabfunc::platform
