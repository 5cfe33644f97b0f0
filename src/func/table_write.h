#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "func/file_io.h"
#include "func/func.h"
#include "func/result.h"
#include "platform/number_format.h"

namespace tabfunc {

/// The most characters one line of the written layout takes: two numbers, a
/// blank and "\n".
inline constexpr std::size_t max_line_chars = 2 * platform::max_number_chars + 2;

/// The size of the pieces in which write_table hands a table's text to its
/// file, so that the text of millions of points is never held whole.
inline constexpr std::size_t table_piece_chars = std::size_t{1} << 20;

/// The one formatter of table text. Writes the written layout of `pts` (per
/// point the abscissa, a blank, the ordinate and "\n", numbers as
/// platform::format_number writes them) into `buffer`, whole lines only, and
/// hands each filled piece to `sink` in order; the last piece may be short and
/// no empty piece is handed on. Stops when `sink` returns false. `buffer`
/// must hold at least max_line_chars characters.
void format_pieces(std::span<const point> pts, platform::number_format fmt, std::span<char> buffer,
                   const text_sink& sink);

/// The written layout of `t` as one string.
std::string format_table(const func& t, platform::number_format fmt);

/// Writes `t` to the file `name` in the written layout, in pieces of
/// table_piece_chars, through write_file. Refused when the file cannot be
/// created or wholly written; running out of memory throws std::bad_alloc
/// before the file is touched.
result<void> write_table(const std::string& name, const func& t, platform::number_format fmt);

}  // namespace tabfunc
