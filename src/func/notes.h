#pragma once

#include <cstdint>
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

/// The note on a load that left `words` words unread after its `points`
/// pairs; empty where it left none. Where the count shares its line with
/// other words and is not 0, the file may have no count line, its first
/// abscissa read as the count: the note says how to load it.
std::string ignored_words_note(std::uint64_t words, int points, bool count_shares_its_line);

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
