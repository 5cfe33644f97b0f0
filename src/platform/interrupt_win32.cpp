#include "platform/interrupt.h"

#include <windows.h>

#include <cstdlib>

namespace tabfunc::platform {

namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> interruptible{false};

// Windows runs this in a thread of its own. FALSE passes the event on to
// the default handler, which ends the program: the console is read by the
// C library, which a flag cannot interrupt, so outside requests Ctrl-C
// ends the program as it always has.
BOOL WINAPI note_interrupt(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || !interruptible.load()) return FALSE;
  interrupted.store(true);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& interrupt_flag() { return interrupted; }

void catch_interrupts(bool /*ends_between_requests*/) {
  SetConsoleCtrlHandler(note_interrupt, TRUE);
}

void begin_interruptible() { interruptible.store(true); }

void end_interruptible() {
  interruptible.store(false);
  if (interrupted.load()) end_by_interrupt();
}

void interrupt_taken() { interrupted.store(false); }

void end_by_interrupt() {
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  std::abort();
}

void refuse_failed_writes() {}

}  // namespace tabfunc::platform
