#pragma once

#include <cstddef>
#include <optional>

#include "func/func.h"
#include "number/number_format.h"

namespace tabfunc {

/// What a table just loaded cannot show: whether the file's abscissae are
/// off the grid a + i * dx that every result of the table stands on (grid_x
/// at the step (b - a + 1) / n), so that results use the grid and its step
/// rather than the file's abscissae. A table of whole-number abscissae at
/// step 1 lies on its grid.
struct load_facts {
  bool off_grid = false;
  double step = 0;  ///< the table's dx
};

/// The load facts of `t`, looked at on up to `threads` threads (0: every
/// processor).
load_facts look_at_loaded(const func& t, unsigned threads = 0);

/// What a table written in a number format cannot show: how many of its
/// values are not finite, which no load reads back, and where six
/// significant digits write two different abscissae alike, the first such
/// abscissa.
struct write_facts {
  std::size_t not_finite = 0;
  std::optional<double> first_alike;
};

/// The write facts of `t` written in the format `fmt`. The abscissae of a
/// written table ascend (every result is laid on a grid), so neighbours are
/// compared, and only those close enough to look alike are formatted.
/// The table is looked at on up to `threads` threads (0: every processor).
write_facts look_at_written(const func& t, tabfunc::number_format fmt, unsigned threads = 0);

}  // namespace tabfunc
