#include "platform/interrupt.h"

#include <signal.h>

#include <cstdlib>

namespace tabfunc::platform {

namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> ends_between_requests{false};
std::atomic<bool> in_request{false};

// Async-signal-safe: atomics, sigaction and raise only. Outside a request
// of a run that ends there, the interrupt's own action is put back and the
// signal raised again; it is blocked while the handler runs, so it comes
// as the handler returns.
extern "C" void note_interrupt(int sig) {
  if (ends_between_requests.load() && !in_request.load()) {
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(sig, &by_default, nullptr);
    raise(sig);
    return;
  }
  interrupted.store(true);
}

}  // namespace

const std::atomic<bool>& interrupt_flag() { return interrupted; }

void catch_interrupts(bool ends) {
  ends_between_requests.store(ends);
  struct sigaction before {};
  if (sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked open() or read() gives up with EINTR.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void begin_interruptible() { in_request.store(true); }

void end_interruptible() {
  // In this order: an interrupt before the store is in the flag, one after
  // it ends the program in the handler.
  in_request.store(false);
  if (ends_between_requests.load() && interrupted.load()) end_by_interrupt();
}

void interrupt_taken() { interrupted.store(false); }

void end_by_interrupt() {
  signal(SIGINT, SIG_DFL);
  sigset_t interrupt{};
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  // Not reached but where the signal cannot be delivered: the status a
  // shell would show.
  std::_Exit(128 + SIGINT);
}

void refuse_failed_writes() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace tabfunc::platform
