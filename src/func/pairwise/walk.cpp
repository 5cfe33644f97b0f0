#include "func/pairwise/walk.h"

#include <cmath>

#include "platform/cpu_features.h"

namespace tabfunc::pairwise {

namespace {

// The walk keeps no bounds: it only counts the steps on the 80-bit unit.
class walk_track {
 public:
  explicit walk_track(counts& seen) : seen_(seen) {}
  static std::int64_t offset() { return 0; }
  static offset_range passed() { return {0, 0}; }
  void chunks(const chunk_scan&) {}
  void lane(std::int64_t) {}
  void step(std::int64_t) { ++seen_.scalar_pairs; }

 private:
  counts& seen_;
};

// The chain over one row's columns [j, end) from the running sum s.
double walk_row(double s, const point* pts, std::size_t i, std::size_t j, std::size_t end,
                const vector_unit& unit, counts& seen) {
  const long double x = pts[i].x;
  walk_track track(seen);
  while (j < end) {
    std::optional<binade> b = binade_of(s);
    if (b) {
      j = walk_in_binade(*b, scale_row(*b, x, unit), j, end, unit, track);
      s = value_of(*b);
      if (j == end) break;
    }
    // A special sum, or the step that leaves the binade.
    s = chain_step(s, x, pts[j].y);
    ++j;
    ++seen.chain_pairs;
  }
  return s;
}

}  // namespace

vector_unit pick_unit(std::span<const double> y, bool avx2) {
  double y_max = 0;
  bool finite = true;
  for (const double each : y) {
    const double v = std::fabs(each);
    if (!std::isfinite(v)) {
      finite = false;
    } else if (v > y_max) {
      y_max = v;
    }
  }
  if (avx2 && platform::has_avx2_fma()) {
    return {scan_chunks_avx2, fill_chunk_avx2, fma_product_bound, y_max, finite, y.data()};
  }
  return {scan_chunks_plain, fill_chunk_plain, plain_product_bound, y_max, finite, y.data()};
}

row_scale scale_row(const binade& b, long double x, const vector_unit& unit) {
  const long double scale = pow2l(63 - b.e);
  const long double xc = x * (b.negative ? -scale : scale);
  const long double al = xc * 0x1p-11L;
  const auto a = static_cast<double>(al);
  // Above |a| * y_max however that product rounds, and above the half that
  // rounding to a whole number may add.
  const double bound = std::fabs(a) * unit.y_max * (1 + 0x1p-50) + 1;
  // Equal only where a is finite and the rounding to double lost nothing.
  const bool exact = static_cast<long double>(a) == al && std::isfinite(a);
  const bool vector = exact && bound <= unit.bound;
  return {xc, a, bound, vector, vector && unit.finite};
}

double chain_over(double s, const point* pts, const block_range& r, std::size_t k, std::size_t end,
                  counts& seen) {
  for_segments(r, k, end, [&](std::size_t i, std::size_t j, std::size_t j_end) {
    const long double x = pts[i].x;
    for (; j < j_end; ++j) s = chain_step(s, x, pts[j].y);
  });
  seen.chain_pairs += end - k;
  return s;
}

double paced_walker::walk(double s, const point* pts, const block_range& r, std::size_t k,
                          std::size_t end) {
  for_segments(r, k, end, [&](std::size_t i, std::size_t j, std::size_t j_end) {
    while (j < j_end) {
      const std::size_t window = plain_span_ > first_plain_span ? probe_window : easy_window;
      const std::size_t take = std::min(j_end - j, plain_left_ > 0 ? plain_left_ : window);
      if (plain_left_ > 0) {
        const long double x = pts[i].x;
        for (std::size_t c = j; c < j + take; ++c) s = chain_step(s, x, pts[c].y);
        seen_.chain_pairs += take;
        plain_left_ -= take;
      } else {
        const std::uint64_t chain_before = seen_.chain_pairs;
        const std::uint64_t scalar_before = seen_.scalar_pairs;
        s = walk_row(s, pts, i, j, j + take, unit_, seen_);
        // A step out of the binade costs a few chain steps, one on the
        // 80-bit unit about half of one.
        if ((seen_.chain_pairs - chain_before) * 8 + (seen_.scalar_pairs - scalar_before) * 2 >
            take) {
          plain_left_ = plain_span_;
          plain_span_ = std::min(plain_span_ * 2, max_plain_span);
        } else {
          plain_span_ = first_plain_span;
        }
      }
      j += take;
    }
  });
  return s;
}

}  // namespace tabfunc::pairwise
