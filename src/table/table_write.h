#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/point.h"
#include "core/progress.h"
#include "core/result.h"
#include "number/number_format.h"
#include "platform/parallel_thresholds.h"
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

/// How write_table formats.
struct write_options {
  /// A large table is formatted in parts of this many points, several at
  /// once on several threads, and written part after part in order. Any value
  /// from 1 up gives the same bytes.
  std::size_t part_points = platform::write_part_points;
  /// At most this many threads format; 0 for every processor
  /// (platform::resolve_threads).
  unsigned threads = 0;
  /// A table of fewer points is formatted on the calling thread alone.
  std::size_t parallel_points = platform::write_parallel_points;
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
