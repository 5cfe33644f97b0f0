#pragma once

// What the tests of the pairwise sum's stages share: the sum where no stop
// is asked, and tables the same in every build.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/point.h"
#include "func/pairwise/pairwise.h"

namespace tabfunc::pairwise_test {

using tabfunc::point;

/// fast_sum where no stop is requested, which always gives a value.
inline double fast_of(std::span<const point> pts, const pairwise::options& o) {
  return pairwise::fast_sum(pts, o).value();
}

inline std::int64_t uniform(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

/// 6 to 10 significant digits in [-1000, 1000).
inline double decimal(std::mt19937_64& rng) {
  static constexpr double tens[] = {1e3, 1e4, 1e5, 1e6, 1e7};
  const std::int64_t digits = uniform(rng, 6, 10);
  const double scale = tens[digits - 6];
  return static_cast<double>(uniform(rng, -1000 * static_cast<std::int64_t>(scale),
                                     1000 * static_cast<std::int64_t>(scale) - 1)) /
         scale;
}

inline std::vector<point> decimals(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) p = {decimal(rng), decimal(rng)};
  return pts;
}

/// A decimal table of n points, the same in every build.
inline std::vector<point> decimal_table(std::size_t n) {
  std::mt19937_64 rng(n);
  return decimals(rng, n);
}

/// A table made by formula alone, point i being at(i).
template <class Point>
std::vector<point> table_of(int n, Point at) {
  std::vector<point> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts.push_back(at(i));
  return pts;
}

}  // namespace tabfunc::pairwise_test
