#pragma once

#include <cstdint>
#include <functional>

/// Told how far a long computation has come: `done` of `total` units, from
/// the thread that started it, now and then and once more with done == total
/// at the end. The library never prints: the caller decides what to show.
namespace tabfunc {

using progress_callback = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace tabfunc
