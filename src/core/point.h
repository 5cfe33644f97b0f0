#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tabfunc {

/// One point of a table: the abscissa `x` and the ordinate `y`.
struct point {
  double x = 0;
  double y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// Arrays of points are read as one array of doubles, x and y in turn (the
// pairwise sum's vector kernels, the table text in parallel).
static_assert(std::is_standard_layout_v<point> && sizeof(point) == 2 * sizeof(double) &&
                  alignof(point) == alignof(double) && offsetof(point, x) == 0 &&
                  offsetof(point, y) == sizeof(double),
              "a point must be two doubles, x then y, with nothing between or after them");

/// The allocator of a table's points. An element made without a value (a
/// vector's resize or count constructor) is left as the allocation left it,
/// unwritten: whoever makes a table writes every field of every point, on
/// the threads that fill it, so that a large table's memory is first
/// touched there instead of being cleared once on the calling thread
/// before. An element made from a value (copied, moved, from a list) is
/// made as usual. `T` is an implicit-lifetime type, so its objects exist as
/// soon as the memory is allocated.
template <class T>
struct unfilled_allocator {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "only plain values may be left unwritten");
  using value_type = T;

  unfilled_allocator() = default;
  template <class U>
  explicit(false) unfilled_allocator(const unfilled_allocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  void construct(T* /*p*/) noexcept {}
  template <class... Args>
  void construct(T* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }

  friend bool operator==(const unfilled_allocator&, const unfilled_allocator&) = default;
};

/// The points a table holds. Resized or made by count, the new points are
/// unwritten (see unfilled_allocator); everything else is std::vector's.
using table_points = std::vector<point, unfilled_allocator<point>>;

}  // namespace tabfunc
