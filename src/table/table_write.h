#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/point.h"
#include "core/progress.h"
#include "core/result.h"
#include "number/number_format.h"
#include "table/file_io.h"

namespace tabfunc {

/// The most characters one line of the written layout takes: two numbers, a
/// blank and "\n".
inline constexpr std::size_t max_line_chars = 2 * tabfunc::max_number_chars + 2;

/// The size of the pieces in which write_table hands the text of a small
/// table to its file, so that the text of a table is never held whole.
inline constexpr std::size_t table_piece_chars = std::size_t{1} << 20;

/// The one formatter of table text. Writes the written layout of `pts` (per
/// point the abscissa, a blank, the ordinate and "\n", numbers as
/// tabfunc::format_number writes them) into `buffer`, whole lines only, and
/// hands each filled piece to `sink` in order; the last piece may be short and
/// no empty piece is handed on. Stops when `sink` returns false. `buffer`
/// must hold at least max_line_chars characters.
void format_pieces(std::span<const point> pts, tabfunc::number_format fmt, std::span<char> buffer,
                   const text_sink& sink);

/// The written layout of `pts` as one string.
std::string format_table(std::span<const point> pts, tabfunc::number_format fmt);

/// The sizes at which write_table's work goes onto several threads. Each
/// changes only the speed: any value from 1 up gives the same bytes.
///
/// Results are formatted in parts of write_part_points points, into a ring
/// of write_slots_per_thread slots a thread, and written in order; a table
/// of fewer than write_parallel_points is formatted by the calling thread
/// alone. Writing 10^7 points: 0.13-0.15 s into the page cache, 0.06 s to
/// /dev/null, the formatting keeping ahead of the one writer on 14 threads.
/// Timed alone to /dev/null: 2,000 points 0.36 ms on the ring against
/// 0.18 ms on one thread, 4,096 0.61 against 0.37 ms, 8,000 0.69 against
/// 1.16 ms, 20,000 1.09 against 2.86 ms: the ring pays from between 4,096
/// and 8,000 points on.
inline constexpr std::size_t write_part_points = std::size_t{1} << 12;
inline constexpr std::size_t write_slots_per_thread = 2;
inline constexpr std::size_t write_parallel_points = std::size_t{1} << 12;
/// The formatted parts that are ready when the next is written go with it
/// in one write (writev), up to about this many characters. One thread
/// writing 240 MiB into ext4's page cache: 0.10-0.13 s in writes of 100 KiB,
/// 0.06-0.075 s in writes of ten such pieces, 0.09 s in writes of 1 MiB.
inline constexpr std::size_t write_gather_chars = std::size_t{1} << 20;

/// How write_table formats.
struct write_options {
  /// A large table is formatted in parts of this many points, several at
  /// once on several threads, and written part after part in order. Any value
  /// from 1 up gives the same bytes.
  std::size_t part_points = write_part_points;
  /// At most this many threads format; 0 for every processor
  /// (platform::resolve_threads).
  unsigned threads = 0;
  /// A table of fewer points is formatted on the calling thread alone.
  std::size_t parallel_points = write_parallel_points;
  /// Polled between parts; a set request stops the writing, and the write
  /// is refused as cancelled().
  stop_request stop = nullptr;
};

/// Writes `pts` to the file `name` in the written layout, through
/// write_file (whole or not at all). The bytes are those of format_pieces
/// whatever the threads. Refused when the file cannot be created or wholly
/// written, or when `options.stop` asks to stop (the file is then as it was,
/// except a device or FIFO written in place); running out of memory throws
/// std::bad_alloc before the file is touched.
result<file_written> write_table(const std::string& name, std::span<const point> pts,
                                 tabfunc::number_format fmt, const write_options& options = {});

}  // namespace tabfunc
