// The chain itself, in a unit of its own: the fuzz build leaves it out of
// the coverage instrumentation, as the reference its properties compare
// with rather than code under test.
#include "func/pairwise/pairwise.h"

#include <vector>

namespace tabfunc::pairwise {

double chain_sum(std::span<const point> pts) {
  // The ordinates widened once, before any product, so that every product
  // has two 80-bit operands: a signalling NaN is quiet by then, and of two
  // NaNs the 80-bit unit gives the one of the larger significand. A
  // signalling NaN read from memory by the multiplication itself would give
  // the other operand instead.
  std::vector<long double> ys(pts.size());
  for (std::size_t j = 0; j < pts.size(); ++j) ys[j] = pts[j].y;
  double s = 0;
  for (const point& row : pts) {
    const long double x = row.x;
    for (const long double y : ys) s = static_cast<double>(s + x * y);
  }
  return s;
}

}  // namespace tabfunc::pairwise
