/*
 * Builds tables and moves them between memory and files. Fresh grids, whether zeroed or computed
 * by a caller's fill, come from the slice-based grid_prefix, which lays out abscissae before
 * ordinates. Loading instead takes the points as read and derives the range and step from them,
 * and replaces the current table only after the read has succeeded.
 */
#include "func/func.h"

#include <algorithm>
#include <span>
#include <utility>

#include "func/grid.h"
#include "platform/free_memory.h"
#include "platform/parallel.h"
#include "table/file_io.h"
#include "table/table_read.h"
#include "table/table_write.h"

namespace tabfunc {

// With no valid count, value_or(0) gives a table without points that still keeps the three
// arguments as its a, b and dx.
func::func(double _a, double _b, double _dx)
    : func(grid_prefix(_a, _b, _dx, grid_count(_a, _b, _dx).value_or(0), 0)) {}

func::func(double _a, double _b, double _dx, table_points _mas)
    : a(_a), b(_b), dx(_dx), mas(std::move(_mas)) {}

func func::grid_prefix(double _a, double _b, double _dx, int count, unsigned threads) {
  // The empty fill selects the branch that zeroes the ordinates.
  return grid_prefix(_a, _b, _dx, count, {grid_run_points, threads}, {});
}

func func::grid_prefix(double _a, double _b, double _dx, int count, const slice_options& slices,
                       const slice_fill& fill) {
  // Unwritten until the slices fill them, each on its own thread.
  table_points pts(static_cast<std::size_t>(count));
  // Each abscissa on its own, so the slices may run in any order.
  point* const out = pts.data();
  // Slices cover disjoint index ranges, so the threads write through `out` without locking.
  platform::for_each_slice(pts.size(), slices.slice_points, slices.threads,
                           [&](std::size_t begin, std::size_t end) {
                             for (std::size_t i = begin; i < end; ++i) {
                               out[i].x = grid_x(_a, _dx, static_cast<int>(i));
                             }
                             // Runs after the abscissae of the slice are set, because a fill such
                             // as the one in Inter reads them.
                             if (fill) {
                               fill(out, begin, end);
                             } else {
                               for (std::size_t i = begin; i < end; ++i) out[i].y = 0;
                             }
                           });
  return func(_a, _b, _dx, std::move(pts));
}

func func::loaded(table_points _mas) {
  // Returning here keeps front() and back() off an empty table and n from being a zero divisor.
  if (_mas.empty()) return func();
  const double first = _mas.front().x;
  const double last = _mas.back().x;
  // (b - a + 1) / n, not (b - a) / (n - 1): a table file's step is defined so.
  const long double n = static_cast<long double>(_mas.size());
  // Points at 0, 1, 2 give (2 - 0 + 1) / 3 = 1, but 0, 0.5, 1 give 2 / 3, not the spacing 0.5.
  const double step = static_cast<double>((static_cast<long double>(last) - first + 1) / n);
  return func(first, last, step, std::move(_mas));
}

result<void> func::input(const std::string& name, stop_request stop, unsigned threads,
                         text_facts* facts) {
  result<input_file> file = input_file::open(name, stop);
  if (!file) return file.failure();
  read_options options;
  options.size_hint = file->size_hint();
  options.stop = stop;
  options.threads = threads;
  result<table_text> text =
      read_table([&file](std::span<char> buffer) { return file->read(buffer); }, options);
  // Called before the failure check, so it runs on both outcomes.
  platform::return_free_memory();
  if (!text) return text.failure();
  if (facts != nullptr) *facts = text->facts;
  *this = loaded(std::move(text->points));
  return {};
}

result<file_written> func::output(const std::string& name, number_format fmt, stop_request stop,
                                  unsigned threads) const {
  write_options options;
  options.stop = stop;
  options.threads = threads;
  return write_table(name, mas, fmt, options);
}

}  // namespace tabfunc
