#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/progress.h"
#include "core/result.h"

namespace tabfunc {

/// Takes the next piece of a text and passes it on; false once the text can
/// no longer be passed on (a write failed), so that the producer stops.
using text_sink = std::function<bool(std::string_view)>;

/// The same for several pieces at once, in order: a file writer writes them
/// with one call where the system has one (see platform::write_pieces).
using text_gather_sink = std::function<bool(std::span<const std::string_view>)>;

/// A file open for reading in binary mode, so that "\r\n" and "\n" files
/// read alike, piece by piece.
class input_file {
 public:
  /// Opens the file `name`. Refused when it is a folder or cannot be opened.
  /// An open that waits (a FIFO with no writer yet) and is interrupted by a
  /// signal is resumed, unless `stop` asks to stop: refused as cancelled.
  static result<input_file> open(const std::string& name, stop_request stop = nullptr);

  /// Reads the next bytes into the start of `buffer`; 0 only at the end of
  /// the file. Refused when the file cannot be read. A read interrupted by a
  /// signal is resumed, unless the stop given to open asks to stop.
  result<std::size_t> read(std::span<char> buffer);

  /// The size the file reports, or 0 where it reports none (a pipe, a
  /// device); only a hint, the file may hold more or less.
  std::uint64_t size_hint() const { return size_hint_; }

 private:
  struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  input_file(std::FILE* f, stop_request stop, std::uint64_t size_hint)
      : f_(f), stop_(stop), size_hint_(size_hint) {}

  std::unique_ptr<std::FILE, closer> f_;
  stop_request stop_;
  std::uint64_t size_hint_;
};

/// Writes the file `name` in text mode ("\n" is the platform's line end) with
/// the pieces that `fill` hands to the sink it is given, whole or not at all:
/// a regular file, or a name not in use, gets a temporary file beside it that
/// is renamed over it once written and closed without error (see
/// platform::file_replacement); on a failure the file is as it was, or still
/// absent. A device, a FIFO, or a file whose folder refuses the temporary
/// file is written in place, created or emptied first, as it stands; `fill`
/// runs a second time when the folder refuses only the rename. Refused when
/// the file cannot be created or wholly written, and as cancelled when
/// `stop` asks to stop before it is renamed (the temporary file is removed;
/// `fill` should stop handing pieces on, and the name is not touched).
result<void> write_file(const std::string& name, const std::function<void(const text_sink&)>& fill,
                        stop_request stop = nullptr);

/// The same for a `fill` that hands on several pieces at once.
result<void> write_file_gathered(const std::string& name,
                                 const std::function<void(const text_gather_sink&)>& fill,
                                 stop_request stop = nullptr);

}  // namespace tabfunc
