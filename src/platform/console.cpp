#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tabfunc::platform {

namespace {

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) == 1;
#endif
}

}  // namespace

bool stdin_is_terminal() { return is_terminal(stdin); }

bool stdout_is_terminal() { return is_terminal(stdout); }

bool stderr_is_terminal() { return is_terminal(stderr); }

bool terminal_can_clear() {
#ifdef _WIN32
  return true;
#else
  // A terminal of unknown type, or one that says it has no cursor control,
  // would show the sequence as text.
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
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

}  // namespace tabfunc::platform
