#include "platform/console.h"

#include <cstdio>
#include <cstdlib>

#include <io.h>

namespace tabfunc::platform {

namespace {

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace

bool stdin_is_terminal() { return is_terminal(stdin); }

bool stdout_is_terminal() { return is_terminal(stdout); }

bool stderr_is_terminal() { return is_terminal(stderr); }

bool terminal_can_clear() { return true; }

void clear_console(std::ostream& out, bool terminal) {
  if (!terminal) return;
  out.flush();
  // A constant command: nothing the user typed reaches the interpreter.
  static_cast<void>(std::system("cls"));
}

}  // namespace tabfunc::platform
