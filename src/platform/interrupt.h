#pragma once

#include <atomic>

namespace tabfunc::platform {

/// The flag that an interrupt (Ctrl-C: SIGINT on POSIX, Ctrl-C or Ctrl-Break
/// in a Windows console) sets while a request runs. Lock-free, so that a
/// signal handler may set it; only begin_interruptible clears it.
const std::atomic<bool>& interrupt_flag();

/// From now until end_interruptible, an interrupt sets interrupt_flag
/// (cleared here) instead of ending the program. On POSIX the handler is
/// installed without SA_RESTART: a call that blocks (the open of a FIFO that
/// has no writer, a read of a slow device) returns EINTR, so the request
/// stops there too. An interrupt that was ignored when the program started
/// stays ignored.
void begin_interruptible();

/// Puts back the interrupt's own action: at the menu, Ctrl-C ends the
/// program as it always has.
void end_interruptible();

/// Writes beyond a file size limit fail with EFBIG ("File too large")
/// instead of ending the program by SIGXFSZ, and writes to a pipe or FIFO
/// whose reader has gone fail with EPIPE ("Broken pipe") instead of ending
/// it by SIGPIPE, so that they are refused like any failed write. Nothing
/// to do on Windows, which has no such signals.
void refuse_failed_writes();

}  // namespace tabfunc::platform
