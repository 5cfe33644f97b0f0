#include "func/notes.h"

#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

#include "func/grid.h"

namespace tabfunc {

namespace {

std::string written(double v, platform::number_format fmt) {
  std::string s;
  platform::append_number(s, v, fmt);
  return s;
}

// Whether six significant digits write `x` and `y`, two different finite
// numbers, alike. Alike, they round to one decimal d.ddddd * 10^e, so they
// lie within one unit of its last digit, 10^(e-5), which is at most
// 1e-5 of the larger magnitude; only such neighbours are formatted.
bool written_alike(double x, double y, platform::number_format fmt) {
  const long double gap = std::fabs(static_cast<long double>(y) - x);
  const long double scale = std::fmax(std::fabs(static_cast<long double>(x)), std::fabs(y));
  if (gap > scale * 1.01e-5L) return false;
  return written(x, fmt) == written(y, fmt);
}

}  // namespace

std::vector<std::string> load_notes(const func& t, platform::number_format fmt) {
  const std::span<const point> pts = t.get_mas();
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // Exact: a result's abscissa is this double.
    if (pts[i].x == tabfunc::grid_x(t.get_a(), t.get_dx(), static_cast<int>(i))) continue;
    notes.push_back("results use the table's grid of step " + written(t.get_dx(), fmt) +
                    ", not the file's abscissae");
    break;
  }
  return notes;
}

std::vector<std::string> write_notes(const func& t, platform::number_format fmt) {
  const std::span<const point> pts = t.get_mas();
  std::size_t not_finite = 0;
  const point* alike = nullptr;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const point& p = pts[i];
    not_finite += static_cast<std::size_t>(!std::isfinite(p.x)) +
                  static_cast<std::size_t>(!std::isfinite(p.y));
    if (alike == nullptr && i > 0) {
      const double prev = pts[i - 1].x;
      // Exact: only different abscissae count.
      if (prev != p.x && std::isfinite(prev) && std::isfinite(p.x) && written_alike(prev, p.x, fmt))
        alike = &pts[i - 1];
    }
  }
  std::vector<std::string> notes;
  if (not_finite != 0) {
    notes.push_back(std::to_string(not_finite) +
                    (not_finite == 1 ? " value written is" : " values written are") +
                    " not finite: choice 1 cannot load the file back");
  }
  if (alike != nullptr) {
    notes.push_back("six significant digits write different abscissae alike, first as " +
                    written(alike->x, fmt) + ": the file cannot tell them apart");
  }
  return notes;
}

}  // namespace tabfunc
