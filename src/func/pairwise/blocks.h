#pragma once

// The sum in blocks: alone on the calling thread, or with summaries of the
// blocks made on other threads and stitched in order on the calling one.

#include <optional>
#include <span>

#include "core/point.h"
#include "func/pairwise/options.h"
#include "func/pairwise/walk.h"

namespace tabfunc::pairwise {

/// The chain over all pairs, block by block on the calling thread. nullopt
/// where `options.stop` was set.
std::optional<double> sum_alone(std::span<const point> pts, const vector_unit& unit,
                                const options& options, counts& seen);

/// The same with up to options.threads workers of the process's thread pool
/// beside the calling thread, which stitches their summaries; alone where
/// the pool has no thread to give. Throws std::bad_alloc before any worker
/// starts; nullopt where `options.stop` was set.
std::optional<double> sum_on_threads(std::span<const point> pts, const vector_unit& unit,
                                     const options& options, counts& seen);

}  // namespace tabfunc::pairwise
