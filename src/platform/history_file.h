#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tabfunc::platform {

/// The most lines a history file is read for, and the longest line kept
/// (in bytes, as stored): what a person types at a terminal fits many
/// times over, and a file that is no history costs at most their product.
inline constexpr std::size_t history_most_lines = 1000;
inline constexpr std::size_t history_longest_line = 4096;

/// What reading a history file gave: its lines as stored, the first line
/// (the header that marks the file as a history) left out; or why it
/// cannot serve, as a message ends it ("is not a regular file", "cannot be
/// read (Permission denied)"), the lines then empty.
struct history_read {
  std::vector<std::string> lines;
  std::optional<std::string> problem;
};

/// Reads the history file `path` without ever blocking: it is opened with
/// O_NONBLOCK and used only where it is a regular file, so that a FIFO, a
/// device (/dev/zero) or a folder is refused at once. A file that does not
/// exist is a history of no lines, as is an empty one; one whose first line
/// is not `header` is refused. Of a larger file only its last
/// history_most_lines lines are read, a line longer than
/// history_longest_line being dropped, so memory stays bounded.
history_read read_history_file(const std::string& path, const std::string& header);

/// Writes `header` and `lines` (as stored) to the file `path`, made with
/// mode 0600 where it does not exist, without blocking; only a regular
/// file is written. Why it could not be, worded as for a read ("cannot be
/// written (No space left on device)"), or nullopt.
std::optional<std::string> write_history_file(const std::string& path, const std::string& header,
                                              const std::vector<std::string>& lines);

}  // namespace tabfunc::platform
