#pragma once

#include <atomic>

namespace tabfunc::platform {

/// The flag that an interrupt (Ctrl-C: SIGINT on POSIX, Ctrl-C or Ctrl-Break
/// in a Windows console) sets. Lock-free, so that a signal handler may set
/// it; only interrupt_taken clears it, so that no interrupt is lost between
/// the moment it comes and the one that acts on it.
const std::atomic<bool>& interrupt_flag();

/// Takes the interrupt over for the rest of the run; an interrupt that was
/// ignored when the program started stays ignored. While a request runs
/// (begin_interruptible to end_interruptible) an interrupt sets the flag.
/// Outside requests, with `ends_between_requests` (the input is no
/// terminal), it ends the program at once as the interrupt's own action
/// does; otherwise (a terminal) it only sets the flag, for the reader of the
/// terminal to act on. On POSIX the handler is installed without
/// SA_RESTART: a call that blocks (the open of a FIFO that has no writer, a
/// read of a slow device or of the terminal) returns EINTR.
void catch_interrupts(bool ends_between_requests);

/// A request starts: from now on an interrupt sets the flag.
void begin_interruptible();

/// The request is over. Where interrupts end the program between requests,
/// an interrupt that the request did not act on (it came after the
/// request's last look at the flag) ends it now; at a terminal it stays in
/// the flag.
void end_interruptible();

/// The interrupt in the flag has been acted on (a request cancelled, a line
/// dropped): the flag is cleared.
void interrupt_taken();

/// Ends the program as the interrupt's own action does: by SIGINT on POSIX
/// (a shell shows the status 130), as a console's Ctrl-C on Windows.
[[noreturn]] void end_by_interrupt();

/// Writes beyond a file size limit fail with EFBIG ("File too large")
/// instead of ending the program by SIGXFSZ, and writes to a pipe or FIFO
/// whose reader has gone fail with EPIPE ("Broken pipe") instead of ending
/// it by SIGPIPE, so that they are refused like any failed write. Nothing
/// to do on Windows, which has no such signals.
void refuse_failed_writes();

}  // namespace tabfunc::platform
