// Compiled with -mavx2 -mfma; called only where avx2_available() holds.
#include <immintrin.h>

#include "func/pairwise_kernel.h"

namespace pairwise_detail {

chunk_scan scan_chunks_avx2(const double* xy, std::size_t pairs, double a, double offset,
                            double low_limit, double high_limit, double low, double high) {
#if defined(__AVX2__) && defined(__FMA__)
  const __m256d va = _mm256_set1_pd(a);
  const __m256d shift = _mm256_set1_pd(round_shift);
  const __m256d bound = _mm256_set1_pd(fma_product_bound);
  const __m256d margin = _mm256_set1_pd(half_margin);
  const __m256d no_sign = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  chunk_scan scan{0, offset, low, high};
  while (scan.pairs + chunk_pairs <= pairs) {
    const double* p = xy + 2 * scan.pairs;
    __m256d sum = _mm256_setzero_pd();
    __m256d sum_abs = _mm256_setzero_pd();
    __m256d safe = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (std::size_t k = 0; k < chunk_pairs; k += 4) {
      // Two points each load (x0 y0 x1 y1 | x2 y2 x3 y3); the ordinates come
      // out in the order y0 y2 y1 y3, which a sum of whole numbers ignores.
      const __m256d y =
          _mm256_unpackhi_pd(_mm256_loadu_pd(p + 2 * k), _mm256_loadu_pd(p + 2 * k + 4));
      // round(a * y) from the exact product; the residual is exact too.
      const __m256d nearest = _mm256_sub_pd(_mm256_fmadd_pd(va, y, shift), shift);
      const __m256d residual = _mm256_fmsub_pd(va, y, nearest);
      const __m256d size = _mm256_and_pd(nearest, no_sign);
      // Ordered comparisons: NaN fails them.
      safe = _mm256_and_pd(safe, _mm256_cmp_pd(size, bound, _CMP_LE_OQ));
      safe =
          _mm256_and_pd(safe, _mm256_cmp_pd(_mm256_and_pd(residual, no_sign), margin, _CMP_LT_OQ));
      sum = _mm256_add_pd(sum, nearest);
      sum_abs = _mm256_add_pd(sum_abs, size);
    }
    if (_mm256_movemask_pd(safe) != 0xF) break;
    // Whole numbers below 2^52 in all: every order of addition is exact.
    const __m128d s2 = _mm_add_pd(_mm256_castpd256_pd128(sum), _mm256_extractf128_pd(sum, 1));
    const __m128d a2 =
        _mm_add_pd(_mm256_castpd256_pd128(sum_abs), _mm256_extractf128_pd(sum_abs, 1));
    const double chunk_sum = _mm_cvtsd_f64(_mm_add_sd(s2, _mm_unpackhi_pd(s2, s2)));
    const double chunk_abs = _mm_cvtsd_f64(_mm_add_sd(a2, _mm_unpackhi_pd(a2, a2)));
    if (!take_chunk(scan, chunk_sum, chunk_abs, low_limit, high_limit)) break;
  }
  return scan;
#else
  static_cast<void>(xy);
  static_cast<void>(pairs);
  static_cast<void>(a);
  static_cast<void>(low_limit);
  static_cast<void>(high_limit);
  return {0, offset, low, high};
#endif
}

}  // namespace pairwise_detail
