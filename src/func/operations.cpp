#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "func/func.h"
#include "func/grid.h"

namespace {

// Points left in `t` from index `from` on.
int points_from(const func& t, int from) { return t.get_n() - from; }

}  // namespace

template <class Combine>
outcome func::pointwise(const func& A, Combine combine) const {
  if (mas.empty()) return outcome::refused("the first table is empty");
  if (A.mas.empty()) return outcome::refused("the second table is empty");
  if (!(dx > 0 && dx < HUGE_VAL)) {
    return outcome::refused("the first table's step is not a positive number");
  }

  // The argument counts as the earlier-starting table when the first abscissae are equal.
  const bool receiver_first = mas.front().x < A.mas.front().x;
  const func& early = receiver_first ? *this : A;
  const func& late = receiver_first ? A : *this;
  const double last = mas.back().x < A.mas.back().x ? mas.back().x : A.mas.back().x;
  const std::optional<int> beg = trunc_to_int(late.mas.front().x);
  const std::optional<int> en = trunc_to_int(last);
  if (!beg || !en) {
    return outcome::refused("no common range: an end abscissa is beyond the int range");
  }
  if (*en < *beg) return outcome::refused("no common range: the tables do not overlap");

  // `beg` is located by exact equality with an abscissa, no tolerance.
  const double start = *beg;
  const auto hit = std::find_if(early.mas.begin(), early.mas.end(),
                                [start](const point& p) { return p.x == start; });
  if (hit == early.mas.end()) {
    return outcome::refused("no common range: " + std::to_string(*beg) +
                            " is not an abscissa of the table that starts first");
  }
  const int k = static_cast<int>(hit - early.mas.begin());
  const int receiver_from = receiver_first ? k : 0;
  const int argument_from = receiver_first ? 0 : k;

  // resn = trunc((en - beg) / dx + 1) in the 80-bit format. The grid may hold
  // more points than either operand can pair (a receiver step finer than the
  // argument's spacing); only the points paired are computed and kept.
  const long double width = static_cast<long double>(static_cast<std::int64_t>(*en) - *beg);
  const long double resn = width / dx + 1;
  const int count =
      std::min({trunc_to_int(resn).value_or(INT_MAX), grid_count(start, *en, dx).value_or(INT_MAX),
                points_from(*this, receiver_from), points_from(A, argument_from)});

  func res = grid_prefix(start, *en, dx, count);
  const point* r = mas.data() + receiver_from;
  const point* q = A.mas.data() + argument_from;
  for (point& p : res.mas) {
    p.y = static_cast<double>(combine(static_cast<long double>(r++->y), q++->y));
  }
  return {std::move(res), {}};
}

outcome func::operator+(const func& A) const {
  return pointwise(A, [](long double u, long double v) { return u + v; });
}

outcome func::operator-(const func& A) const {
  return pointwise(A, [](long double u, long double v) { return u - v; });
}

outcome func::operator*(const func& A) const {
  return pointwise(A, [](long double u, long double v) { return u * v; });
}

outcome func::Inter(double k) const {
  if (mas.empty()) return outcome::refused("the table is empty");
  if (!(k > 0 && k < HUGE_VAL)) return outcome::refused("the step is not a positive number");
  const std::optional<int> count = grid_count(a, b, k);
  if (!count) return outcome::refused("its range at this step gives no grid");

  func res = grid_prefix(a, b, k, *count);
  const std::size_t n = mas.size();
  std::size_t j = 0;
  for (point& p : res.mas) {
    const double x = p.x;
    // Move on past the data below this grid point, so that it is a hit or
    // lies between the two data points that enclose it.
    while (j < n && mas[j].x < x) ++j;
    if (j < n && mas[j].x == x) {  // an exact hit copies the data
      p.y = mas[j].y;
      continue;
    }
    if (n == 1) {
      p.y = mas[0].y;
      continue;
    }
    // Before the data the first segment goes on, past it the last.
    const std::size_t lo = j == 0 ? 0 : std::min(j, n - 1) - 1;
    const point& p0 = mas[lo];
    const point& p1 = mas[lo + 1];
    // The slope is stored as a double before it is used; a repeated
    // abscissa gives an infinite or NaN slope, never a trap.
    const auto alpha = static_cast<double>((static_cast<long double>(p1.y) - p0.y) /
                                           (static_cast<long double>(p1.x) - p0.x));
    p.y = static_cast<double>((static_cast<long double>(x) - p0.x) * alpha + p0.y);
  }
  return {std::move(res), {}};
}
