#pragma once

#include <cstddef>
#include <vector>

namespace tabfunc::platform {

/// Asks the system to back [p, p + bytes) with large pages where it can,
/// before the memory is first touched: on Linux, transparent huge pages of
/// 2 MiB for the whole such pages inside the range, so that a fresh table of
/// millions of points takes hundreds of page faults rather than tens of
/// thousands. Only advice: nothing changes in the memory's contents, and
/// nothing happens for a range of less than a few pages or on another system.
void advise_large_pages(void* p, std::size_t bytes);

/// A vector of `count` value-initialised elements whose memory was advised
/// as above before it was first written.
template <class T>
std::vector<T> large_vector(std::size_t count) {
  std::vector<T> v;
  v.reserve(count);
  advise_large_pages(v.data(), count * sizeof(T));
  v.resize(count);
  return v;
}

}  // namespace tabfunc::platform
