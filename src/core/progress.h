#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace tabfunc {

/// Told how far a long computation has come: `done` of `total` units, from
/// the thread that started it, now and then and once more with done == total
/// at the end. The library never prints: the caller decides what to show.
using progress_callback = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// A request to stop a long computation early. The caller sets the flag
/// (from another thread, or from a signal handler: the flag is lock-free);
/// the library only polls it and never clears it. Null where the caller
/// cannot cancel.
using stop_request = const std::atomic<bool>*;
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

/// Whether `stop` asks to stop now.
inline bool stop_requested(stop_request stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace tabfunc
