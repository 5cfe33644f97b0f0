#pragma once

#include <functional>
#include <thread>

namespace tabfunc::platform {

/// A new thread that runs `body` with every signal blocked from its first
/// instruction on, so that a signal meant for the process (Ctrl-C) goes to a
/// thread that waits in a system call and is interrupted there. Throws
/// std::system_error where no thread can be started.
std::thread start_thread_without_signals(std::function<void()> body);

}  // namespace tabfunc::platform
