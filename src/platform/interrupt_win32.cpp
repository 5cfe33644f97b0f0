#include "platform/interrupt.h"

#include <windows.h>

namespace tabfunc::platform {

namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> interruptible{false};
bool installed = false;

// Windows runs this in a thread of its own. FALSE passes the event on to
// the default handler, which ends the program.
BOOL WINAPI note_interrupt(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || !interruptible.load()) return FALSE;
  interrupted.store(true);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& interrupt_flag() { return interrupted; }

void begin_interruptible() {
  interrupted.store(false);
  if (!installed) installed = SetConsoleCtrlHandler(note_interrupt, TRUE) != 0;
  interruptible.store(true);
}

void end_interruptible() { interruptible.store(false); }

void refuse_failed_writes() {}

}  // namespace tabfunc::platform
