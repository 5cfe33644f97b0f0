#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "core/point.h"
#include "core/progress.h"
#include "core/result.h"
#include "platform/parallel_thresholds.h"

namespace tabfunc {

/// Where the reader of table text gets its bytes: fills the start of
/// `buffer` with the next bytes of the text and returns how many; 0 only at
/// the end of the text. Refused where reading failed (the reason is passed
/// on as it is).
using text_source = std::function<result<std::size_t>(std::span<char> buffer)>;

/// How table text is read.
struct read_options {
  /// Text is converted in chunks of about this many characters, each cut at
  /// white space, several chunks at once on several threads; a block of a
  /// few chunks per thread is read from the source at a time. Any value from
  /// 1 up gives the same points and the same refusal.
  std::size_t chunk_chars = platform::read_chunk_chars;
  /// At most this many threads convert; 0 for every processor
  /// (platform::resolve_threads).
  unsigned threads = 0;
  /// A block smaller than this is converted on the calling thread alone.
  std::size_t parallel_chars = platform::read_parallel_chars;
  /// The size the source expects the text to have, where it knows one (0
  /// otherwise): room for the points is reserved once, up to what a text of
  /// this size can hold. Only a hint; the text decides.
  std::uint64_t size_hint = 0;
  /// Polled between blocks; a set request is cancelled.
  stop_request stop = nullptr;
  /// Where not null, set to the number of words after the last pair of a
  /// text of known size (size_hint), which is then read to its end to count
  /// them (left 0 for a text of unknown size: a pipe may never end).
  std::uint64_t* words_after = nullptr;
};

/// Reads the read layout: a count, then that many abscissa-ordinate pairs,
/// all separated by any white space; what follows the last pair is ignored
/// and is not read (but see words_after). A UTF-8 byte order mark at the start is skipped. Refused,
/// with a reason that names the line (lines end with "\n", "\r\n" or a lone
/// "\r"), when the count is not wholly a decimal integer, is negative or
/// beyond the 32-bit range, or is more than the text can hold (a pair takes
/// four characters at least); when a pair is missing; or at the first word
/// in the text that is not wholly a decimal number (inf, nan and hex are
/// not) or is too large for a double. Too small a number reads as the
/// nearest double, 0 or a subnormal. The text is read in bounded blocks and
/// the reading stops at the first refusal or after the last pair, so that
/// memory holds the points and a few blocks (more only for a single word
/// longer than a block that may still be a number).
result<table_points> read_table(const text_source& source, const read_options& options = {});

/// The same for a text in memory.
result<table_points> read_table(std::string_view text, const read_options& options = {});

/// read_table's points, or its refusal, in a plain vector (a copy).
result<std::vector<point>> parse_table(const text_source& source, const read_options& options = {});
result<std::vector<point>> parse_table(std::string_view text, const read_options& options = {});

}  // namespace tabfunc
