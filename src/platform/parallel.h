#pragma once

// The one way the program cuts a range of work into slices for the shared
// thread pool.

#include <cstddef>
#include <functional>

namespace tabfunc::platform {

/// The number of slices for_each_slice cuts [0, count) into: none for an
/// empty range; one where one thread does the work (resolve_threads(threads)
/// is 1); otherwise slices of `slice_length` (taken as 1 where it is 0), the
/// last one shorter.
std::size_t slice_count(std::size_t count, std::size_t slice_length, unsigned threads);

/// Calls fill(begin, end) once for each of the slice_count slices
/// [begin, end) of [0, count), consecutive, each `slice_length` long but the
/// last (a single slice is [0, count) whole), on the calling thread and on
/// up to resolve_threads(threads) - 1 threads of thread_pool::shared();
/// returns when every call has returned, and rethrows as
/// thread_pool::for_each does. Every call on its own must give what one call
/// over the whole range would. The first slice starts at 0 and every other
/// at a multiple of `slice_length`, so begin / slice_length numbers them.
void for_each_slice(std::size_t count, std::size_t slice_length, unsigned threads,
                    const std::function<void(std::size_t begin, std::size_t end)>& fill);

}  // namespace tabfunc::platform
