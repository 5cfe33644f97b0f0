/*
 * Cuts a range into slices by arithmetic alone and gives the shared pool only slice numbers, which
 * each task turns back into its bounds.
 */
#include "platform/parallel.h"

#include <algorithm>

#include "platform/thread_pool.h"
#include "platform/threads.h"

namespace tabfunc::platform {

std::size_t slice_count(std::size_t count, std::size_t slice_length, unsigned threads) {
  if (count == 0) return 0;
  if (resolve_threads(threads) == 1) return 1;
  // Rounds up without the overflow that adding slice_length to count first could bring: 10 items
  // in slices of 4 make 9 / 4 + 1 = 3.
  return (count - 1) / std::max<std::size_t>(slice_length, 1) + 1;
}

void for_each_slice(std::size_t count, std::size_t slice_length, unsigned threads,
                    const std::function<void(std::size_t begin, std::size_t end)>& fill) {
  const std::size_t slices = slice_count(count, slice_length, threads);
  if (slices <= 1) {
    if (slices == 1) fill(0, count);
    return;
  }
  const std::size_t length = std::max<std::size_t>(slice_length, 1);
  thread_pool::shared().for_each(slices, resolve_threads(threads, slices), [&](std::size_t s) {
    const std::size_t begin = s * length;
    fill(begin, std::min(count, begin + length));
  });
}

}  // namespace tabfunc::platform
