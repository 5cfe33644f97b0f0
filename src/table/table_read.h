#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/point.h"
#include "core/progress.h"
#include "core/result.h"
#include "table/block_reader.h"

namespace tabfunc {

/// Table text is converted in chunks of about read_chunk_chars characters,
/// cut at white space, and read in blocks of read_chunks_per_thread chunks
/// a thread (the first block one chunk a thread, each next one twice the
/// one before up to that); a block of less than read_parallel_chars is
/// converted by the calling thread alone. Every value from 1 up gives the
/// same points and the same refusal; these were chosen by timing (the
/// machine: 15 cores, x86-64, shared with other work). Reading one table,
/// medians of 7 to 11 runs in turns (load 7-9): 10^6 points 0.033-0.037 s
/// in blocks of one chunk a thread against 0.039-0.044 s in blocks of four,
/// but 10^7 points 0.20-0.26 s against 0.17-0.24 s; in doubling blocks
/// 0.038 and 0.220 s where the blocks of four took 0.044 and 0.235 s. The
/// 10^7-point dialogue: reading a table of 200 MB 0.19-0.21 s on 15 threads
/// against 1.0 s on one; the 10^6-point dialogue 0.212 s on all cores,
/// 0.326 s on two, 0.521 s on one. Timed alone, in chunks of 16 KiB: 35 KB
/// of text 0.28 ms on the threads against 0.23 ms on one, 73 KB 0.40
/// against 0.48 ms.
inline constexpr std::size_t read_chunk_chars = std::size_t{1} << 18;
inline constexpr std::size_t read_chunks_per_thread = 4;
inline constexpr std::size_t read_parallel_chars = std::size_t{64} << 10;

/// How table text is read.
struct read_options {
  /// The size of a chunk (see read_chunk_chars); 0 reads as 1.
  std::size_t chunk_chars = read_chunk_chars;
  /// At most this many threads convert; 0 for every processor
  /// (platform::resolve_threads).
  unsigned threads = 0;
  /// A block smaller than this is converted on the calling thread alone.
  std::size_t parallel_chars = read_parallel_chars;
  /// The size the source expects the text to have, where it knows one (0
  /// otherwise, as for a pipe): room for the points is reserved once, as
  /// far as the first block shows how many a text of this size holds, and
  /// the next block is read ahead. Only a hint: the text decides, but for
  /// a count the hint says the text can hold, which is then not refused as
  /// more than the text holds (a word that is no number is, at once).
  std::uint64_t size_hint = 0;
  /// Polled between blocks; a set request is cancelled.
  stop_request stop = nullptr;
};

/// What a read found in the text besides its points.
struct text_facts {
  /// The text held no count: every line that is not blank holds exactly
  /// two numbers, as the files that tabfunc writes do, and was read as one
  /// point a line.
  bool one_point_a_line = false;
  /// The count shares its line with other words.
  bool count_shares_its_line = false;
  /// The words after the last pair, for a text of known size (size_hint),
  /// which is then read to its end to count them; 0 for a text of unknown
  /// size, which is read no further than its last pair (a pipe may never
  /// end).
  std::uint64_t words_after = 0;
};

/// What the reader did: its blocks, and the room for points it reserved
/// before the points were read.
struct read_counts {
  block_counts blocks;
  std::size_t reserved_points = 0;
};

/// A table's points as read from its text, with what the read found.
struct table_text {
  table_points points;
  text_facts facts;
  read_counts counts;
};

/// Reads table text. The read layout: a count, then that many
/// abscissa-ordinate pairs, all separated by any white space; what follows
/// the last pair is ignored (see text_facts::words_after). A text whose
/// every line that is not blank holds exactly two numbers is read as one
/// point a line instead (the read layout never describes such a text
/// whole: after a count its words are odd in number). A UTF-8 byte order
/// mark at the start is skipped. Refused, with a reason that names the line
/// (lines end with "\n", "\r\n" or a lone "\r"), when the count is not
/// wholly a decimal integer, is negative or beyond the 32-bit range, or is
/// more than the text can hold (a pair takes four characters at least; the
/// line where the text ends is named); when a pair is missing; or at the
/// first word in the text that is not wholly a decimal number (inf, nan
/// and hex are not) or is too large for a double. Too small a number reads
/// as the nearest double, 0 or a subnormal. The text is read in bounded
/// blocks and the reading stops at the first refusal or after the last
/// pair, so that memory holds the points and a few blocks (more only for a
/// single word longer than a block that may still be a number).
result<table_text> read_table(const text_source& source, const read_options& options = {});

/// The same for a text in memory (of known size).
result<table_text> read_table(std::string_view text, const read_options& options = {});

}  // namespace tabfunc
