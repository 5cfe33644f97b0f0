// Linear interpolation of a table onto a grid of its range.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "func/func.h"
#include "func/grid.h"
#include "platform/parallel.h"

namespace tabfunc {

namespace {

// Where the walk over the data stands at grid abscissa `x`: the first index
// whose abscissa is not below `x`, or n. The grid rises, so this is where a
// walk from the first grid point comes to, whatever the order of the data.
class data_index {
 public:
  // Data in runs of `run` points, each run's greatest abscissa (NaN counted
  // as above all) made running, so that a search can skip whole runs.
  data_index(std::span<const point> mas, std::size_t run, const tabfunc::slice_options& slices)
      : mas_(mas), run_(run), top_((mas.size() + run - 1) / run) {
    const std::size_t runs_per_slice = std::max<std::size_t>(slices.slice_points / run, 1);
    const auto max_runs = [this](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        double m = -HUGE_VAL;
        const std::size_t last = std::min(mas_.size(), (r + 1) * run_);
        for (std::size_t j = r * run_; j < last; ++j) {
          const double x = mas_[j].x;
          m = std::isnan(x) ? HUGE_VAL : std::max(m, x);
        }
        top_[r] = m;
      }
    };
    platform::for_each_slice(top_.size(), runs_per_slice, slices.threads, max_runs);
    for (std::size_t r = 1; r < top_.size(); ++r) top_[r] = std::max(top_[r], top_[r - 1]);
  }

  // The start of the run that holds that index, where the walk may take up
  // its steps. No data index below it has an abscissa at or above `x`.
  std::size_t run_start(double x) const {
    const auto run =
        std::partition_point(top_.begin(), top_.end(), [x](double m) { return m < x; });
    return std::min(mas_.size(), static_cast<std::size_t>(run - top_.begin()) * run_);
  }

 private:
  std::span<const point> mas_;
  std::size_t run_;
  std::vector<double> top_;
};

}  // namespace

result<func> func::Inter(double k, const tabfunc::slice_options& slices) const {
  if (mas.empty()) return refused("the table holds no points");
  if (!tabfunc::usable_step(k)) return refused("the step is not a positive number");
  const std::optional<int> count = tabfunc::grid_count(a, b, k);
  if (!count) return refused("its range at this step gives no grid");

  const std::size_t n = mas.size();
  const bool sliced = platform::slice_count(static_cast<std::size_t>(*count), slices.slice_points,
                                            slices.threads) > 1;
  const data_index index(sliced ? std::span<const point>(mas) : std::span<const point>(),
                         std::max<std::size_t>(slices.slice_points / index_runs_per_slice, 1),
                         slices);
  return grid_prefix(a, b, k, *count, slices, [&](point* out, std::size_t begin, std::size_t end) {
    std::size_t j = sliced ? index.run_start(out[begin].x) : 0;
    for (std::size_t i = begin; i < end; ++i) {
      point& p = out[i];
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
  });
}

}  // namespace tabfunc
