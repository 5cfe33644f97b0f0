#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/point.h"
#include "core/progress.h"
#include "core/result.h"
#include "func/grid.h"
#include "table/file_io.h"
#include "table/table_read.h"

namespace tabfunc {

struct number_format;
struct line_fit;
namespace pairwise {
struct counts;
}

/// A tabulated function: its points, the first abscissa `a` of its range, the
/// end `b` of the range and the grid step `dx`.
///
/// A table is a plain value: copies are independent and share no points.
/// All arithmetic on its values is done in the 80-bit extended format and
/// rounded to double where a value is stored.
class func {
 public:
  /// The grid constructor: a table on the grid from `_a` to `_b` at step `_dx`,
  /// with grid_count(_a, _b, _dx) points at grid_x(_a, _dx, i) and ordinates 0.
  /// Where the grid rule gives no count (see grid_count) the table has no
  /// points. A count too large for memory throws std::bad_alloc.
  func(double _a, double _b, double _dx);

  /// A table with exactly these fields and these points, taken as they
  /// are; no rule is applied.
  func(double _a, double _b, double _dx, table_points _mas);

  /// An empty table: no points, and a, b and dx all 0.
  func() = default;

  /// A table as a table file defines it: these points, `a` the first
  /// abscissa, `b` the last, and dx = (b - a + 1) / n in the 80-bit format.
  /// No points give the empty table.
  static func loaded(table_points _mas);

  double get_a() const { return a; }
  double get_b() const { return b; }
  double get_dx() const { return dx; }
  /// The number of points.
  int get_n() const { return static_cast<int>(mas.size()); }
  std::span<const point> get_mas() const { return mas; }
  bool empty() const { return mas.empty(); }

  /// Loads the table file `name` (see read_table) into this table. On
  /// failure the table is left exactly as it was and the reason is returned;
  /// `stop` is polled while the file is read, on up to `threads` threads (0:
  /// every processor). Where `facts` is not null, it is set to what the read
  /// found besides the points (see text_facts: the words after the last
  /// pair are counted for a regular file only).
  result<void> input(const std::string& name, stop_request stop = nullptr, unsigned threads = 0,
                     text_facts* facts = nullptr);

  /// Writes this table to the file `name` in the written layout, whole or
  /// not at all (see write_table). Returns the reason when the file
  /// cannot be created or wholly written, or when `stop` asked to stop.
  /// The text is formatted on up to `threads` threads (0: every processor).
  /// Says whether the file was written in place for want of a writable folder.
  result<file_written> output(const std::string& name, number_format fmt,
                              stop_request stop = nullptr, unsigned threads = 0) const;

  /// This table carried over to the grid from `a` to `b` at step `k`: an exact
  /// hit on a data abscissa copies its ordinate, any other grid point lies on
  /// the line through the data points that enclose it (the first or last
  /// segment outside the data). Refused for an empty table, or a step or
  /// range that gives no grid. The points are filled in slices as `slices`
  /// says; the result is the same for every cut.
  result<func> Inter(double k, const slice_options& slices = {}) const;

  /// The least-squares straight line through this table's points, on the grid
  /// of its `a`, `b` and `dx` (see func/fit.h). Where the slope's denominator
  /// comes out zero (all abscissae equal, such as a single whole-number
  /// abscissa) the line is undefined: the ordinates are NaN or infinite and
  /// the remark says so. Refused for an empty table or a grid that gives no
  /// count, and as cancelled() once `stop` is set while the
  /// pairwise sum runs. `progress` hears how far that sum has come, and
  /// `counts`, where not null, what it did (see func/pairwise/pairwise.h).
  /// The sum runs on up to `threads` threads (0: every processor).
  result<line_fit> Approxy(const progress_callback& progress = {}, stop_request stop = nullptr,
                           pairwise::counts* counts = nullptr, unsigned threads = 0) const;

  /// Sum, difference and product over the common range: the whole-number
  /// abscissae from the later first abscissa to the smaller last one, each
  /// truncated toward zero, at this table's step. Ordinates are paired by
  /// index from the point at the common start on; this table's ordinate is
  /// always the left operand. Refused where there is no common range.
  result<func> operator+(const func& A) const;
  result<func> operator-(const func& A) const;
  result<func> operator*(const func& A) const;

  /// The operation of one of the three operators.
  enum class arithmetic_op { sum, difference, product };
  /// What the operator of `op` gives, its points filled in slices as
  /// `slices` says; the result is the same for every cut.
  result<func> arithmetic(const func& A, arithmetic_op op, const slice_options& slices) const;

  friend bool operator==(const func&, const func&) = default;

 private:
  // The first `count` points of the grid from _a to _b at step _dx, laid
  // out on up to `threads` threads (0: every processor), ordinates 0.
  static func grid_prefix(double _a, double _b, double _dx, int count, unsigned threads);

  // Fills the points of slice [begin, end) whose abscissae are laid out.
  using slice_fill = std::function<void(point* pts, std::size_t begin, std::size_t end)>;

  // The same points in slices as `slices` says, each slice's abscissae and
  // then fill() of it on one thread, while the slice is still in its cache:
  // fill() writes every ordinate of its slice (the points come unwritten,
  // see table_points), and its thread is the first to touch their memory.
  // Slice by slice, fill must give what one call over all would.
  static func grid_prefix(double _a, double _b, double _dx, int count, const slice_options& slices,
                          const slice_fill& fill);

  // The walk behind the three arithmetic operators; `combine` takes the
  // receiver's and the argument's ordinates in the 80-bit format.
  template <class Combine>
  result<func> pointwise(const func& A, Combine combine, const slice_options& slices) const;

  double a = 0;
  double b = 0;
  double dx = 0;
  table_points mas;
};

}  // namespace tabfunc
