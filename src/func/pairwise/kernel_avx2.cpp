// The AVX2/FMA kernels. The unit is built for the baseline processor, like
// the rest of the program; only its own functions carry the AVX2 and FMA
// target, and it calls nothing but intrinsics, so that no function built
// with VEX code can stand in for one the rest of the program uses.
#include "func/pairwise/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define TABFUNC_AVX2 __attribute__((target("avx2,fma")))
#endif

namespace tabfunc::pairwise {

#if defined(__x86_64__)
namespace {

// Chunks taken between two checks of the limits.
constexpr std::size_t max_batch = 16;

struct kernel_constants {
  __m256d va;
  __m256d shift;
  __m256d margin;
  __m256d no_sign;
  __m256d all;
};

TABFUNC_AVX2 inline kernel_constants constants_for(double a) {
  return {_mm256_set1_pd(a), _mm256_set1_pd(round_shift), _mm256_set1_pd(half_margin),
          _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF)),
          _mm256_castsi256_pd(_mm256_set1_epi64x(-1))};
}

// round(a * y) for four ordinates from the exact product, and whether the
// exact residual a * y - round stays within the margin of the nearest half.
// An ordered comparison: NaN fails it.
TABFUNC_AVX2 inline __m256d scan_four(const kernel_constants& c, __m256d y, __m256d& safe) {
  const __m256d nearest = _mm256_sub_pd(_mm256_fmadd_pd(c.va, y, c.shift), c.shift);
  const __m256d residual = _mm256_fmsub_pd(c.va, y, nearest);
  safe =
      _mm256_and_pd(safe, _mm256_cmp_pd(_mm256_and_pd(residual, c.no_sign), c.margin, _CMP_LT_OQ));
  return nearest;
}

// Adds the chunk at p to `total`, four whole numbers, and its lanes' safety
// to `safe`. Two points each load (x0 y0 x1 y1 | x2 y2 x3 y3); the
// ordinates come out in the order y0 y2 y1 y3, which a sum ignores. Each
// lane sums eight numbers of at most 2^46 in two halves, exactly, and the
// sum, below 2^51, is turned into an integer by the bits of sum + 1.5 * 2^52.
TABFUNC_AVX2 inline void scan_chunk(const kernel_constants& c, const double* p, __m256i& total,
                                    __m256d& safe) {
  __m256d sum[2];
  for (std::size_t h = 0; h < 2; ++h) {
    const double* q = p + 32 * h;
    const __m256d a0 =
        scan_four(c, _mm256_unpackhi_pd(_mm256_loadu_pd(q), _mm256_loadu_pd(q + 4)), safe);
    const __m256d a1 =
        scan_four(c, _mm256_unpackhi_pd(_mm256_loadu_pd(q + 8), _mm256_loadu_pd(q + 12)), safe);
    const __m256d a2 =
        scan_four(c, _mm256_unpackhi_pd(_mm256_loadu_pd(q + 16), _mm256_loadu_pd(q + 20)), safe);
    const __m256d a3 =
        scan_four(c, _mm256_unpackhi_pd(_mm256_loadu_pd(q + 24), _mm256_loadu_pd(q + 28)), safe);
    sum[h] = _mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3));
  }
  const __m256d shifted = _mm256_add_pd(_mm256_add_pd(sum[0], sum[1]), c.shift);
  total = _mm256_add_epi64(
      total, _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(c.shift)));
}

// Chunks of a batch that may be taken whatever their sums: as many as the
// room to the nearer limit holds, in steps of `reach`, up to a batch.
std::size_t batch_size(double room, std::size_t available) {
  if (room >= static_cast<double>(max_batch)) return available < max_batch ? available : max_batch;
  if (room < 1) return 0;
  const auto fits = static_cast<std::size_t>(room);
  return available < fits ? available : fits;
}

}  // namespace

TABFUNC_AVX2 chunk_scan scan_chunks_avx2(const double* xy, std::size_t pairs, double a,
                                         double bound, double offset, offset_range limits,
                                         offset_range passed) {
  const kernel_constants c = constants_for(a);
  chunk_scan scan{0, offset, passed.low, passed.high};
  const double reach = bound * static_cast<double>(chunk_pairs);
  while (scan.pairs + chunk_pairs <= pairs) {
    const double below = scan.offset - limits.low;
    const double above = limits.high - scan.offset;
    const std::size_t batch =
        batch_size((above < below ? above : below) / reach, (pairs - scan.pairs) / chunk_pairs);
    if (batch == 0) break;
    const double* p = xy + 2 * scan.pairs;
    // Each chunk's sum kept, so that a failed lane costs no second pass.
    __m256i sums[max_batch];
    unsigned failed = 0;
    for (std::size_t k = 0; k < batch; ++k) {
      __m256d safe = c.all;
      sums[k] = _mm256_setzero_si256();
      scan_chunk(c, p + 2 * chunk_pairs * k, sums[k], safe);
      failed |= static_cast<unsigned>(_mm256_movemask_pd(safe) != 0xF) << k;
    }
    const std::size_t taken = failed == 0 ? batch : static_cast<std::size_t>(__builtin_ctz(failed));
    __m256i total = _mm256_setzero_si256();
    for (std::size_t k = 0; k < taken; ++k) total = _mm256_add_epi64(total, sums[k]);
    // Every offset on the way is within `reach` a chunk of the start.
    const double spread = reach * static_cast<double>(taken);
    const double reach_low = scan.offset - spread;
    const double reach_high = scan.offset + spread;
    scan.low = reach_low < scan.low ? reach_low : scan.low;
    scan.high = scan.high < reach_high ? reach_high : scan.high;
    const __m128i half =
        _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    scan.offset += static_cast<double>(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1));
    scan.pairs += chunk_pairs * taken;
    if (taken < batch) break;
  }
  return scan;
}

TABFUNC_AVX2 std::uint32_t fill_chunk_avx2(const double* xy, double a, std::int64_t* nearest) {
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
}

#undef TABFUNC_AVX2

#else

chunk_scan scan_chunks_avx2(const double*, std::size_t, double, double, double offset, offset_range,
                            offset_range passed) {
  return {0, offset, passed.low, passed.high};
}

std::uint32_t fill_chunk_avx2(const double*, double, std::int64_t* nearest) {
  for (std::size_t k = 0; k < chunk_pairs; ++k) nearest[k] = 0;
  return 0;
}

#endif

}  // namespace tabfunc::pairwise
