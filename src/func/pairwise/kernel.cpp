#include "func/pairwise/kernel.h"

#include <cmath>

namespace tabfunc::pairwise {

namespace {

// Whether the offsets on the way through a chunk, each within `reach` of
// the offset before it, stay within the limits; and if so the chunk's sum
// taken into the scan.
bool take_chunk(chunk_scan& scan, double sum, double reach, offset_range limits) {
  const double chunk_low = scan.offset - reach;
  const double chunk_high = scan.offset + reach;
  if (chunk_low < limits.low || chunk_high > limits.high) return false;
  if (chunk_low < scan.low) scan.low = chunk_low;
  if (chunk_high > scan.high) scan.high = chunk_high;
  scan.offset += sum;
  scan.pairs += chunk_pairs;
  return true;
}

}  // namespace

chunk_scan scan_chunks_plain(const double* y, std::size_t pairs, double a, double bound,
                             double offset, offset_range limits, offset_range passed) {
  chunk_scan scan{0, offset, passed.low, passed.high};
  const double reach = bound * static_cast<double>(chunk_pairs);
  while (scan.pairs + chunk_pairs <= pairs) {
    const double* p = y + scan.pairs;
    double sum = 0;
    bool safe = true;
    for (std::size_t k = 0; k < chunk_pairs; ++k) {
      const double product = a * p[k];
      const double nearest = (product + round_shift) - round_shift;
      // The fractional part of a rounded product is exact; NaN fails the test.
      safe &= std::fabs(product - nearest) < half_margin;
      sum += nearest;
    }
    if (!safe) break;
    if (!take_chunk(scan, sum, reach, limits)) break;
  }
  return scan;
}

std::uint32_t fill_chunk_plain(const double* y, double a, double, std::int64_t* nearest) {
  std::uint32_t safe = 0;
  for (std::size_t k = 0; k < chunk_pairs; ++k) {
    const double product = a * y[k];
    const double whole = (product + round_shift) - round_shift;
    if (std::fabs(product - whole) < half_margin) {
      safe |= std::uint32_t{1} << k;
      nearest[k] = static_cast<std::int64_t>(whole);
    } else {
      nearest[k] = 0;
    }
  }
  return safe;
}

}  // namespace tabfunc::pairwise
