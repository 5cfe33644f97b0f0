/*
 * Rounds products a * y to whole numbers in plain double arithmetic and rejects those too near a
 * half. The scan adds up whole chunks until one fails; the filler reports lane by lane, so a
 * refused chunk's good lanes stay usable.
 */
#include "func/pairwise_kernel.h"

#include <cmath>

namespace tabfunc::pairwise_detail {

chunk_scan scan_chunks_plain(const double* xy, std::size_t pairs, double a, double bound,
                             double offset, double low_limit, double high_limit, double low,
                             double high) {
  chunk_scan scan{0, offset, low, high};
  const double reach = bound * static_cast<double>(chunk_pairs);
  while (scan.pairs + chunk_pairs <= pairs) {
    const double* p = xy + 2 * scan.pairs;
    double sum = 0;
    bool safe = true;
    for (std::size_t k = 0; k < chunk_pairs; ++k) {
      const double product = a * p[2 * k + 1];
      // Doubles near 2^52 are spaced 1 apart, so the addition itself rounds: 2.3 gives 2.
      const double nearest = (product + round_shift) - round_shift;
      // The fractional part of a rounded product is exact; NaN fails the test.
      safe &= std::fabs(product - nearest) < half_margin;
      sum += nearest;
    }
    if (!safe) break;
    if (!take_chunk(scan, sum, reach, low_limit, high_limit)) break;
  }
  return scan;
}

std::uint32_t fill_chunk_plain(const double* xy, double a, std::int64_t* nearest) {
  std::uint32_t safe = 0;
  for (std::size_t k = 0; k < chunk_pairs; ++k) {
    const double product = a * xy[2 * k + 1];
    const double whole = (product + round_shift) - round_shift;
    if (std::fabs(product - whole) < half_margin) {
      safe |= std::uint32_t{1} << k;
      nearest[k] = static_cast<std::int64_t>(whole);
    } else {
      // Casting NaN or a value beyond int64 is undefined, so a failed lane stores zero and its bit
      // stays clear.
      nearest[k] = 0;
    }
  }
  return safe;
}

bool avx2_available() {
#if defined(__x86_64__) && !defined(_WIN32)
  // Both are required, as the AVX2 unit is compiled with -mavx2 and -mfma.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  // MinGW-w64 g++ does not align the stack for spilled 256-bit values.
  return false;
#endif
}

}  // namespace tabfunc::pairwise_detail
