#include "table/table_write.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ordered_pipeline.h"
#include "platform/threads.h"

namespace tabfunc {

void format_pieces(std::span<const point> pts, tabfunc::number_format fmt, std::span<char> buffer,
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
    out = tabfunc::format_number(out, p.x, fmt);
    *out++ = ' ';
    out = tabfunc::format_number(out, p.y, fmt);
    *out++ = '\n';
  }
  if (out != first) sink(std::string_view(first, static_cast<std::size_t>(out - first)));
}

std::string format_table(std::span<const point> pts, tabfunc::number_format fmt) {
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

namespace {

// Formats the parts of a table on the pool's threads into a ring of
// buffers while the calling thread writes them to the sink in order; while
// the part it is to write next is not ready, the calling thread formats
// parts too.
class parallel_format {
 public:
  parallel_format(std::span<const point> pts, tabfunc::number_format fmt,
                  const write_options& options, unsigned threads)
      : pts_(pts),
        fmt_(fmt),
        part_points_(options.part_points),
        parts_((pts.size() + part_points_ - 1) / part_points_),
        threads_(threads),
        ring_(std::size_t{threads} * write_slots_per_thread) {
    // Every buffer is allocated before the file is touched, so running out
    // of memory leaves the file alone.
    for (slot& s : ring_) s.text.reset(new char[buffer_chars()]);
  }

  // Hands the parts to `sink` in order until it refuses some or `stop` asks
  // to stop. The parts after the next one that are formatted already go
  // with it, up to about write_gather_chars and half the ring, so that the
  // workers still have slots to format into meanwhile.
  void run(const text_gather_sink& sink, stop_request stop) {
    platform::ordered_pipeline parts(
        parts_, ring_.size(),
        {.take = {}, .make = [this](std::size_t i, unsigned) { format(i); }, .place = {}}, stop);
    parts.start(threads_ - 1);
    const std::size_t most = std::max<std::size_t>(ring_.size() / 2, 1);
    std::vector<std::string_view> pieces;
    pieces.reserve(most);
    for (std::size_t i = 0; i < parts_;) {
      if (stop_requested(stop) || !parts.wait(i, true)) return;
      pieces.clear();
      std::size_t chars = 0;
      std::size_t next = i;
      do {
        const slot& s = ring_[next % ring_.size()];
        pieces.emplace_back(s.text.get(), s.chars);
        chars += s.chars;
        ++next;
      } while (next < parts_ && pieces.size() < most && chars < write_gather_chars &&
               parts.placed(next));
      if (!sink(pieces)) return;
      parts.done(next - 1);
      i = next;
    }
    parts.finish();
  }

 private:
  struct slot {
    std::unique_ptr<char[]> text;
    std::size_t chars = 0;
  };

  // A part's lines and one line more: format_pieces hands the part on whole.
  std::size_t buffer_chars() const { return (part_points_ + 1) * max_line_chars; }

  // Formats part i into its slot of the ring.
  void format(std::size_t i) {
    slot& s = ring_[i % ring_.size()];
    const std::span<const point> part =
        pts_.subspan(i * part_points_, std::min(part_points_, pts_.size() - i * part_points_));
    s.chars = 0;
    format_pieces(part, fmt_, {s.text.get(), buffer_chars()}, [&s](std::string_view text) {
      s.chars = text.size();
      return true;
    });
  }

  std::span<const point> pts_;
  tabfunc::number_format fmt_;
  std::size_t part_points_;
  std::size_t parts_;
  unsigned threads_;
  std::vector<slot> ring_;
};

}  // namespace

result<file_written> write_table(const std::string& name, std::span<const point> pts,
                                 tabfunc::number_format fmt, const write_options& options) {
  const unsigned threads = platform::resolve_threads(options.threads);
  if (threads > 1 && pts.size() >= std::max<std::size_t>(options.parallel_points, 1)) {
    write_options parts = options;
    parts.part_points = std::max<std::size_t>(options.part_points, 1);
    parallel_format formatter(pts, fmt, parts, threads);
    return write_file(
        name, [&](const text_gather_sink& sink) { formatter.run(sink, options.stop); },
        options.stop, /*write_back_beside=*/true);
  }
  // The piece is allocated before the file is touched, so running out of
  // memory leaves the file alone.
  const std::unique_ptr<char[]> piece(new char[table_piece_chars]);
  return write_file(
      name,
      [&](const text_gather_sink& sink) {
        format_pieces(pts, fmt, {piece.get(), table_piece_chars}, [&](std::string_view text) {
          return !stop_requested(options.stop) && sink({&text, 1});
        });
      },
      options.stop);
}

}  // namespace tabfunc
