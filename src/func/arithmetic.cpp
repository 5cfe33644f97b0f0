// The sum, difference and product of two tables over their common range.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "func/func.h"
#include "func/grid.h"
#include "platform/parallel.h"

namespace tabfunc {

namespace {

// Points left in `t` from index `from` on.
int points_from(const func& t, int from) { return t.get_n() - from; }

}  // namespace

template <class Combine>
result<func> func::pointwise(const func& A, Combine combine,
                             const tabfunc::slice_options& slices) const {
  if (mas.empty()) return refused("the first table holds no points");
  if (A.mas.empty()) return refused("the second table holds no points");
  if (!tabfunc::usable_step(dx)) {
    return refused("the first table's step is not a positive number");
  }

  // The argument counts as the earlier-starting table when the first abscissae are equal.
  const bool receiver_first = mas.front().x < A.mas.front().x;
  const func& early = receiver_first ? *this : A;
  const func& late = receiver_first ? A : *this;
  const double last = mas.back().x < A.mas.back().x ? mas.back().x : A.mas.back().x;
  const std::optional<int> beg = tabfunc::trunc_to_int(late.mas.front().x);
  const std::optional<int> en = tabfunc::trunc_to_int(last);
  if (!beg || !en) {
    return refused("no common range: an end abscissa is beyond the int range");
  }
  if (*en < *beg) return refused("no common range: the tables do not overlap");

  // `beg` is located by exact equality with an abscissa, no tolerance.
  const double start = *beg;
  const auto hit = std::find_if(early.mas.begin(), early.mas.end(),
                                [start](const point& p) { return p.x == start; });
  if (hit == early.mas.end()) {
    return refused("no common range: " + std::to_string(*beg) +
                   " is not an abscissa of the table that starts first");
  }
  const int k = static_cast<int>(hit - early.mas.begin());
  const int receiver_from = receiver_first ? k : 0;
  const int argument_from = receiver_first ? 0 : k;

  // resn, the grid's count, trunc((en - beg) / dx) + 1 in the 80-bit format.
  // The grid may hold more points than either operand can pair (a receiver
  // step finer than the argument's spacing, or one too fine for any count);
  // only the points paired are computed and kept.
  const int resn = tabfunc::grid_count(start, *en, dx).value_or(INT_MAX);
  const int count =
      std::min({resn, points_from(*this, receiver_from), points_from(A, argument_from)});

  func res = grid_prefix(start, *en, dx, count, slices.threads);
  // Each point on its own, so the slices may run in any order.
  point* out = res.mas.data();
  const point* r = mas.data() + receiver_from;
  const point* q = A.mas.data() + argument_from;
  const auto fill = [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      out[i].y = static_cast<double>(combine(static_cast<long double>(r[i].y), q[i].y));
    }
  };
  platform::for_each_slice(res.mas.size(), slices.slice_points, slices.threads, fill);
  return res;
}

result<func> func::arithmetic(const func& A, arithmetic_op op,
                              const tabfunc::slice_options& slices) const {
  switch (op) {
    case arithmetic_op::sum:
      return pointwise(
          A, [](long double u, long double v) { return u + v; }, slices);
    case arithmetic_op::difference:
      return pointwise(
          A, [](long double u, long double v) { return u - v; }, slices);
    case arithmetic_op::product:
      return pointwise(
          A, [](long double u, long double v) { return u * v; }, slices);
  }
  return refused("no such operation");
}

result<func> func::operator+(const func& A) const { return arithmetic(A, arithmetic_op::sum, {}); }

result<func> func::operator-(const func& A) const {
  return arithmetic(A, arithmetic_op::difference, {});
}

result<func> func::operator*(const func& A) const {
  return arithmetic(A, arithmetic_op::product, {});
}

}  // namespace tabfunc
