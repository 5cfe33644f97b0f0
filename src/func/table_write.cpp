#include "func/table_write.h"

#include <cassert>
#include <memory>
#include <string_view>

namespace tabfunc {

void format_pieces(std::span<const point> pts, platform::number_format fmt, std::span<char> buffer,
                   const text_sink& sink) {
  assert(buffer.size() >= max_line_chars);
  char* const first = buffer.data();
  // A line still fits while `out` is at most `last_start`.
  const char* const last_start = first + (buffer.size() - max_line_chars);
  char* out = first;
  for (const point& p : pts) {
    if (out > last_start) {
      if (!sink(std::string_view(first, static_cast<std::size_t>(out - first)))) return;
      out = first;
    }
    out = platform::format_number(out, p.x, fmt);
    *out++ = ' ';
    out = platform::format_number(out, p.y, fmt);
    *out++ = '\n';
  }
  if (out != first) sink(std::string_view(first, static_cast<std::size_t>(out - first)));
}

std::string format_table(const func& t, platform::number_format fmt) {
  const std::span<const point> pts = t.get_mas();
  // Room for the longest lines, reserved but not written: only the pages the
  // text really fills are ever touched.
  std::string text;
  text.reserve(pts.size() * max_line_chars);
  char piece[256 * max_line_chars];
  format_pieces(pts, fmt, piece, [&text](std::string_view s) {
    text.append(s);
    return true;
  });
  return text;
}

result<void> write_table(const std::string& name, const func& t, platform::number_format fmt) {
  // The piece is had before the file is touched: running out of memory
  // leaves the file alone.
  const std::unique_ptr<char[]> piece(new char[table_piece_chars]);
  return write_file(name, [&](const text_sink& sink) {
    format_pieces(t.get_mas(), fmt, {piece.get(), table_piece_chars}, sink);
  });
}

}  // namespace tabfunc
