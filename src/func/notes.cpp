#include "func/notes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "func/grid.h"
#include "platform/parallel.h"
#include "platform/threads.h"

namespace tabfunc {

namespace {

constexpr double max_finite = std::numeric_limits<double>::max();

std::string written(double v, tabfunc::number_format fmt) {
  std::string s;
  tabfunc::append_number(s, v, fmt);
  return s;
}

// The neighbours of a decade [low, high) of magnitudes that may be written
// alike with six significant digits lie within one unit of the sixth digit,
// 10^(e-5) for the decade [10^e, 10^(e+1)), of each other. Worked out once
// per decade: the abscissae of a table mostly share one.
struct decade {
  double low = 1;
  double high = 0;
  double unit = 0;

  void set(double m) {
    auto e = static_cast<int>(std::floor(std::log10(m)));
    // log10 may land one decade off next to a power of ten.
    if (std::pow(10.0, e) > m) --e;
    if (std::pow(10.0, e + 1) <= m) ++e;
    low = std::pow(10.0, e);
    high = std::pow(10.0, e + 1);
    unit = std::pow(10.0, e - 5);
  }
};

// Whether `x` and `y`, both within 1e6, are whole numbers: of at most six
// digits, they are written exactly.
bool whole(double x, double y) {
  return x == static_cast<double>(static_cast<std::int32_t>(x)) &&
         y == static_cast<double>(static_cast<std::int32_t>(y));
}

// The first of two neighbouring abscissae, x < y, that six significant
// digits write alike; null where there are none. Alike, they round to one
// decimal of six digits, so they lie within one unit of its last digit;
// only such pairs are formatted, but for whole numbers of at most six
// digits. The bounds are taken in double with room to spare: they only pick
// the pairs to format.
const point* first_alike_pair(std::span<const point> pts, decade& d, tabfunc::number_format fmt) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double x = pts[i - 1].x;
    const double y = pts[i].x;
    // Exact: only different abscissae count, ascending as on a grid.
    if (!(x < y) || !std::isfinite(x) || !std::isfinite(y)) continue;
    const double m = -x > y ? -x : y;
    if (m == 0) continue;
    if (!(m >= d.low && m < d.high)) d.set(m);
    if (y - x > d.unit * 1.01) continue;
    if (d.unit <= 1 && whole(x, y)) continue;
    if (written(x, fmt) == written(y, fmt)) return &pts[i - 1];
  }
  return nullptr;
}

// Pairs are first looked at in blocks, in loops without branches, which
// clear a whole block at once: where it ascends, the unit of its largest
// magnitude (at one of its ends) bounds that of every pair in it.
constexpr std::size_t block_pairs = 256;

// Whether no two neighbours of `pts`, block_pairs + 1 points, can be
// written alike.
bool block_apart(std::span<const point> pts, decade& d) {
  double min_gap = max_finite;
  std::size_t not_ascending = 0;
  for (std::size_t k = 0; k < block_pairs; ++k) {
    const double gap = pts[k + 1].x - pts[k].x;
    not_ascending += static_cast<std::size_t>(!(gap > 0));
    min_gap = gap < min_gap ? gap : min_gap;
  }
  const double first = pts[0].x;
  const double last = pts[block_pairs].x;
  const double m = -first > last ? -first : last;
  if (not_ascending != 0 || !(m <= max_finite) || m == 0) return false;
  if (!(m >= d.low && m < d.high)) d.set(m);
  if (min_gap > d.unit * 1.01) return true;
  if (d.unit > 1) return false;
  // Below 1e6: the conversions to int are in range.
  std::size_t fractional = 0;
  for (std::size_t k = 0; k <= block_pairs; ++k) {
    fractional += static_cast<std::size_t>(
        pts[k].x != static_cast<double>(static_cast<std::int32_t>(pts[k].x)));
  }
  return fractional == 0;
}

// The values of `pts` that are not finite: infinite, or NaN, which no
// comparison holds for. A fixed extent makes the loop a vector loop.
template <std::size_t extent>
std::size_t not_finite_in(std::span<const point, extent> pts) {
  std::size_t count = 0;
  for (const point& p : pts) {
    count += static_cast<std::size_t>(!(std::fabs(p.x) <= max_finite)) +
             static_cast<std::size_t>(!(std::fabs(p.y) <= max_finite));
  }
  return count;
}

// Long tables are looked at in runs of this many points, each on its own,
// on every core. Timed alone (the function in a loop of one process, median
// of 15 to 41 calls, on all 15 cores of an x86-64 machine shared with other
// work, against one thread), the write facts: 2^17 points 0.33 ms in two
// runs against 0.31 ms in one, 2^18 1.00 against 1.29 ms, 10^6 1.82 against
// 5.43 ms; the load facts 1.00 against 2.43 ms at 2^18. Any value from 1 up
// gives the same facts.
constexpr std::size_t note_run = std::size_t{1} << 16;

}  // namespace

load_facts look_at_loaded(const func& t, unsigned threads) {
  const std::span<const point> pts = t.get_mas();
  load_facts facts{false, t.get_dx()};
  if (pts.empty()) return facts;
  // Off the grid, a table is most often off at its last point (only a step
  // of 1 can meet b there), which is looked at first; the rest on every
  // core, in runs.
  const auto on_grid = [&](std::size_t i) {
    // Exact: a result's abscissa is this double.
    return pts[i].x == tabfunc::grid_x(t.get_a(), t.get_dx(), static_cast<int>(i));
  };
  std::atomic<bool> off{!on_grid(pts.size() - 1)};
  platform::for_each_slice(pts.size(), note_run, threads, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end && !off.load(std::memory_order_relaxed); ++i) {
      if (!on_grid(i)) off.store(true, std::memory_order_relaxed);
    }
  });
  facts.off_grid = off;
  return facts;
}

write_facts look_at_written(const func& t, tabfunc::number_format fmt, unsigned threads) {
  const std::span<const point> pts = t.get_mas();
  // Each run of points on its own, on every core: the values not finite in
  // it, and the first pair written alike that starts in it.
  // Resolved once: the runs counted are the runs looked at.
  const unsigned used = platform::resolve_threads(threads);
  const std::size_t runs = platform::slice_count(pts.size(), note_run, used);
  std::vector<std::size_t> not_finite_of(runs, 0);
  std::vector<const point*> alike_of(runs, nullptr);
  platform::for_each_slice(pts.size(), note_run, used, [&](std::size_t first, std::size_t end) {
    const std::size_t r = first / note_run;
    decade d;
    std::size_t start = first;
    for (; start + block_pairs < end; start += block_pairs) {
      not_finite_of[r] += not_finite_in(pts.subspan(start).first<block_pairs>());
      if (alike_of[r] != nullptr) continue;
      const std::span<const point> pairs = pts.subspan(start, block_pairs + 1);
      if (!block_apart(pairs, d)) alike_of[r] = first_alike_pair(pairs, d, fmt);
    }
    not_finite_of[r] += not_finite_in(pts.subspan(start, end - start));
    // The last pair of the run reaches into the next one.
    const std::size_t pairs_end = std::min(end + 1, pts.size());
    if (alike_of[r] == nullptr) {
      alike_of[r] = first_alike_pair(pts.subspan(start, pairs_end - start), d, fmt);
    }
  });
  write_facts facts;
  for (const std::size_t n : not_finite_of) facts.not_finite += n;
  for (const point* p : alike_of) {
    if (p != nullptr) {
      facts.first_alike = p->x;
      break;
    }
  }
  return facts;
}

}  // namespace tabfunc
