#include "platform/interrupt.h"

#include <signal.h>

namespace tabfunc::platform {

namespace {

std::atomic<bool> interrupted{false};
struct sigaction saved_action {};
bool installed = false;

extern "C" void note_interrupt(int /*sig*/) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

const std::atomic<bool>& interrupt_flag() { return interrupted; }

void begin_interruptible() {
  interrupted.store(false, std::memory_order_relaxed);
  if (installed) return;
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked open() or read() gives up with EINTR.
  action.sa_flags = 0;
  if (sigaction(SIGINT, nullptr, &saved_action) != 0 || saved_action.sa_handler == SIG_IGN) return;
  installed = sigaction(SIGINT, &action, nullptr) == 0;
}

void end_interruptible() {
  if (!installed) return;
  sigaction(SIGINT, &saved_action, nullptr);
  installed = false;
}

void refuse_failed_writes() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace tabfunc::platform
