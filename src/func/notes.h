#pragma once

#include <string>
#include <vector>

#include "func/func.h"
#include "number/number_format.h"

namespace tabfunc {

/// What the user should know about a table just loaded, as sentences
/// without the file's name: where the file's abscissae are not the grid
/// a + i * dx that every result of the table stands on (grid_x at the step
/// (b - a + 1) / n), that results use the grid and its step rather than
/// the file's abscissae. A table of whole-number abscissae at step 1 lies
/// on its grid and gets no note.
/// The table is looked at on up to `threads` threads (0: every processor).
std::vector<std::string> load_notes(const func& t, tabfunc::number_format fmt,
                                    unsigned threads = 0);

/// What the user should know about a table written in the format `fmt`:
/// how many of its values are not finite, so that choice 1 cannot load the
/// file back; and where six significant digits write two different
/// abscissae alike, the first such abscissa as written. The abscissae of a
/// written table ascend (every result is laid on a grid), so neighbours are
/// compared, and only those close enough to look alike are formatted.
/// The table is looked at on up to `threads` threads (0: every processor).
std::vector<std::string> write_notes(const func& t, tabfunc::number_format fmt,
                                     unsigned threads = 0);

}  // namespace tabfunc
