#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/progress.h"
#include "core/result.h"
#include "platform/file_system.h"

namespace tabfunc {

/// Takes the next piece of a text and passes it on; false once the text can
/// no longer be passed on, so that the producer stops.
using text_sink = std::function<bool(std::string_view)>;

/// The one sink of a file written: takes the next pieces of the text, in
/// order, and writes them with as few calls of the system as it can; false
/// once a write failed, so that the producer stops.
using text_gather_sink = std::function<bool(std::span<const std::string_view>)>;

/// A file open for reading in binary mode, so that "\r\n" and "\n" files
/// read alike, piece by piece, through the file layer in use
/// (platform::current_file_layer).
class input_file {
 public:
  /// Opens the file `name`. Refused when it is a folder or cannot be opened.
  /// An open that waits (a FIFO with no writer yet) and is interrupted by a
  /// signal is resumed, unless `stop` asks to stop: refused as cancelled.
  static result<input_file> open(const std::string& name, stop_request stop = nullptr);

  input_file(input_file&& other) noexcept;
  input_file& operator=(input_file&& other) noexcept;
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  ~input_file();

  /// Reads the next bytes into the start of `buffer`; 0 only at the end of
  /// the file. Refused when the file cannot be read. A read interrupted by a
  /// signal is resumed, unless the stop given to open asks to stop.
  result<std::size_t> read(std::span<char> buffer);

  /// The size the file reports, or 0 where it reports none (a pipe, a
  /// device); only a hint, the file may hold more or less.
  std::uint64_t size_hint() const { return size_hint_; }

 private:
  input_file(platform::file_system* files, int fd, stop_request stop, std::uint64_t size_hint)
      : files_(files), fd_(fd), stop_(stop), size_hint_(size_hint) {}

  platform::file_system* files_;
  int fd_;
  stop_request stop_;
  std::uint64_t size_hint_;
};

/// How a file was written.
struct file_written {
  /// Written straight into the file, as it stood, because its folder refuses
  /// a new file or the rename (a regular file or a new name; a device or a
  /// FIFO is always written so, and does not count here).
  bool in_place_for_folder = false;
};

/// Writes the file `name` in text mode ("\n" is the platform's line end) with
/// the pieces that `fill` hands to the sink it is given, through the file
/// layer in use, whole or not at all: a regular file, or a name not in use,
/// gets a temporary file beside it that is synced (unless the layer says not
/// to), closed and renamed over it, and the folder is synced after (see
/// platform::file_replacement); on a failure the file is as it was, or still
/// absent. A device or a FIFO is written in place, as it stands, and never
/// synced; so is a file whose folder refuses the temporary file, created or
/// emptied first (`fill` runs a second time when the folder refuses only the
/// rename), and synced. Refused when the name cannot be taken or the file
/// cannot be created or wholly written, and as cancelled when `stop` asks to
/// stop before the rename (the temporary file is removed; `fill` should stop
/// handing pieces on, and the name is not touched). A regular file written
/// in place that fails or is cancelled once begun says so: the reason of the
/// refusal ends with "it was cut short: it holds part of the new table", or
/// for a cancellation is "was cut short: it holds part of the new table"
/// (not cancelled_reason). The write-back of a synced file runs on a thread
/// beside the writing where `write_back_beside` asks
/// (platform::write_behind).
result<file_written> write_file(const std::string& name,
                                const std::function<void(const text_gather_sink&)>& fill,
                                stop_request stop = nullptr, bool write_back_beside = false);

}  // namespace tabfunc
