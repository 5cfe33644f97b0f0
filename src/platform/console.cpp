#include "platform/console.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#include <cstdlib>
#else
#include <unistd.h>
#endif

namespace platform {

bool stdout_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) == 1;
#endif
}

void clear_console(std::ostream& out, bool terminal) {
  if (!terminal) return;
#ifdef _WIN32
  out.flush();
  // A constant command: nothing the user typed reaches the interpreter.
  static_cast<void>(std::system("cls"));
#else
  // ESC[H moves the cursor to the top left corner, ESC[2J erases the screen.
  out << "\x1b[H\x1b[2J" << std::flush;
#endif
}

}  // namespace platform
