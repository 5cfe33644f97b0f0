#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/terminal_input.h"

// What the POSIX readers of a terminal share.
namespace tabfunc::platform {

/// One read(2) of standard input into `buffer`: the bytes read, 0 at its
/// end or on an error. With `interruptible`, a read that a signal interrupts
/// while the interrupt flag is set ends (nullopt); otherwise it is read
/// again.
std::optional<std::size_t> read_standard_input(char* buffer, std::size_t size, bool interruptible);

/// How many bytes standard input has waiting, typed ahead or pasted; 0
/// where that cannot be told.
std::size_t standard_input_waiting();

/// Standard input without line editing: lines as the terminal's line
/// discipline gives them, prompts written to standard error.
std::unique_ptr<terminal_input> open_plain_terminal_input();

}  // namespace tabfunc::platform
