#pragma once

// The sum in blocks: alone on the calling thread, or with summaries of the
// blocks made on other threads and stitched in order on the calling one.

#include <optional>
#include <span>

#include "func/pairwise/pairwise.h"
#include "func/pairwise/walk.h"
#include "func/point.h"

namespace tabfunc::pairwise {

/// The chain over all pairs, block by block on the calling thread. nullopt
/// where `options.stop` was set.
std::optional<double> sum_alone(std::span<const point> pts, const vector_unit& unit,
                                const options& options, counts& seen);

/// The same with options.threads threads, the caller's among them. Throws
/// std::system_error where no thread can be started and std::bad_alloc
/// before any is; nullopt where `options.stop` was set.
std::optional<double> sum_on_threads(std::span<const point> pts, const vector_unit& unit,
                                     const options& options, counts& seen);

}  // namespace tabfunc::pairwise
