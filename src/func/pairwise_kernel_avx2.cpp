// Compiled with -mavx2 -mfma; called only where avx2_available() holds.
#include <immintrin.h>

#include "func/pairwise_kernel.h"

namespace pairwise_detail {

#if defined(__AVX2__) && defined(__FMA__)
namespace {

// round(a * y) for four ordinates from the exact product, and whether the
// exact residual a * y - round stays within the margin of the nearest half.
// An ordered comparison: NaN fails it.
inline void scan_four(__m256d va, __m256d y, __m256d shift, __m256d margin, __m256d no_sign,
                      __m256d& nearest, __m256d& safe) {
  nearest = _mm256_sub_pd(_mm256_fmadd_pd(va, y, shift), shift);
  const __m256d residual = _mm256_fmsub_pd(va, y, nearest);
  safe = _mm256_cmp_pd(_mm256_and_pd(residual, no_sign), margin, _CMP_LT_OQ);
}

}  // namespace
#endif

chunk_scan scan_chunks_avx2(const double* xy, std::size_t pairs, double a, double bound,
                            double offset, double low_limit, double high_limit, double low,
                            double high) {
#if defined(__AVX2__) && defined(__FMA__)
  const __m256d va = _mm256_set1_pd(a);
  const __m256d shift = _mm256_set1_pd(round_shift);
  const __m256d margin = _mm256_set1_pd(half_margin);
  const __m256d no_sign = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  chunk_scan scan{0, offset, low, high};
  const double reach = bound * static_cast<double>(chunk_pairs);
  while (scan.pairs + chunk_pairs <= pairs) {
    const double* p = xy + 2 * scan.pairs;
    // Four sums of four pairs each at a time: one sum would wait on the
    // latency of every addition. Two points each load (x0 y0 x1 y1 | x2 y2
    // x3 y3); the ordinates come out in the order y0 y2 y1 y3, which a sum
    // of whole numbers ignores.
    __m256d sum[4];
    __m256d safe[4];
    for (int g = 0; g < 4; ++g) {
      const __m256d y =
          _mm256_unpackhi_pd(_mm256_loadu_pd(p + 8 * g), _mm256_loadu_pd(p + 8 * g + 4));
      scan_four(va, y, shift, margin, no_sign, sum[g], safe[g]);
    }
    for (int g = 4; g < 8; ++g) {
      const __m256d y =
          _mm256_unpackhi_pd(_mm256_loadu_pd(p + 8 * g), _mm256_loadu_pd(p + 8 * g + 4));
      __m256d k_sum;
      __m256d k_safe;
      scan_four(va, y, shift, margin, no_sign, k_sum, k_safe);
      sum[g - 4] = _mm256_add_pd(sum[g - 4], k_sum);
      safe[g - 4] = _mm256_and_pd(safe[g - 4], k_safe);
    }
    const __m256d all_sum =
        _mm256_add_pd(_mm256_add_pd(sum[0], sum[1]), _mm256_add_pd(sum[2], sum[3]));
    const __m256d all_safe =
        _mm256_and_pd(_mm256_and_pd(safe[0], safe[1]), _mm256_and_pd(safe[2], safe[3]));
    if (_mm256_movemask_pd(all_safe) != 0xF) break;
    // Whole numbers below 2^52 in all: every order of addition is exact.
    const __m128d s2 =
        _mm_add_pd(_mm256_castpd256_pd128(all_sum), _mm256_extractf128_pd(all_sum, 1));
    const double chunk_sum = _mm_cvtsd_f64(_mm_add_sd(s2, _mm_unpackhi_pd(s2, s2)));
    if (!take_chunk(scan, chunk_sum, reach, low_limit, high_limit)) break;
  }
  return scan;
#else
  static_cast<void>(xy);
  static_cast<void>(pairs);
  static_cast<void>(a);
  static_cast<void>(bound);
  static_cast<void>(low_limit);
  static_cast<void>(high_limit);
  return {0, offset, low, high};
#endif
}

std::uint32_t fill_chunk_avx2(const double* xy, double a, std::int64_t* nearest) {
#if defined(__AVX2__) && defined(__FMA__)
  const __m256d va = _mm256_set1_pd(a);
  const __m256d shift = _mm256_set1_pd(round_shift);
  const __m256d margin = _mm256_set1_pd(half_margin);
  const __m256d no_sign = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m256i shift_bits = _mm256_castpd_si256(shift);
  std::uint32_t safe = 0;
  for (std::size_t k = 0; k < chunk_pairs; k += 4) {
    // The ordinates back in their order: y0 y2 y1 y3 to y0 y1 y2 y3.
    const __m256d y = _mm256_permute4x64_pd(
        _mm256_unpackhi_pd(_mm256_loadu_pd(xy + 2 * k), _mm256_loadu_pd(xy + 2 * k + 4)), 0xD8);
    const __m256d shifted = _mm256_fmadd_pd(va, y, shift);
    const __m256d whole = _mm256_sub_pd(shifted, shift);
    const __m256d residual = _mm256_fmsub_pd(va, y, whole);
    const __m256d ok = _mm256_cmp_pd(_mm256_and_pd(residual, no_sign), margin, _CMP_LT_OQ);
    // Below 2^51 the whole number is the difference of the bit patterns.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(nearest + k),
                        _mm256_sub_epi64(_mm256_castpd_si256(shifted), shift_bits));
    safe |= static_cast<std::uint32_t>(_mm256_movemask_pd(ok)) << k;
  }
  return safe;
#else
  static_cast<void>(xy);
  static_cast<void>(a);
  static_cast<void>(nearest);
  return 0;
#endif
}

}  // namespace pairwise_detail
