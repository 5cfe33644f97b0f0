// The AVX2/FMA kernels. The unit is built for the baseline processor, like
// the rest of the program; only its own functions carry the AVX2 and FMA
// target, and they call nothing but intrinsics and one another, so that no
// function built with VEX code can stand in for one the rest of the program
// uses.
#include "func/pairwise/kernel.h"

#include <immintrin.h>

#include <bit>

namespace tabfunc::pairwise {

namespace {

// Chunks taken between two checks of the limits.
constexpr std::size_t max_batch = 16;

// The bit pattern of round_shift, 1.5 * 2^52.
constexpr std::uint64_t shift_bits = 0x4338000000000000;
static_assert(std::bit_cast<std::uint64_t>(round_shift) == shift_bits);

struct kernel_constants {
  __m256d va;
  __m256d shift;
  __m256d margin;
  __m256d no_sign;
};

// The margin the row's bound on |a * y| needs (kernel.h).
__attribute__((target("avx2,fma"))) inline kernel_constants constants_for(double a, double bound) {
  const double margin = bound <= fma_narrow_bound ? fma_half_margin : fma_wide_half_margin;
  return {_mm256_set1_pd(a), _mm256_set1_pd(round_shift), _mm256_set1_pd(margin),
          _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF))};
}

// Four ordinates v with |a * y| <= 2^50. The fused multiply-add gives
// shifted = 1.5 * 2^52 + round(a * y), rounded once from the exact product;
// as |round(a * y)| < 2^51, shifted stays in [2^52, 2^53), where doubles are
// the whole numbers and their bit patterns go up by one from one to the
// next, so bits(shifted) - bits(1.5 * 2^52) is round(a * y). The residual
// a * y - round(a * y) is rounded once too, by the fused multiply-subtract;
// returned is its absolute value, NaN where y is not finite.
__attribute__((target("avx2,fma"))) inline __m256d nearest_of(const kernel_constants& c, __m256d v,
                                                              __m256d& shifted) {
  shifted = _mm256_fmadd_pd(c.va, v, c.shift);
  const __m256d residual = _mm256_fmsub_pd(c.va, v, _mm256_sub_pd(shifted, c.shift));
  return _mm256_and_pd(residual, c.no_sign);
}

// The sum of `count` whole numbers whose shifted patterns were added into
// the four lanes of `bits`: the lanes added and the shift's pattern taken
// away once per number, modulo 2^64, which leaves every sum below 2^63
// exact.
__attribute__((target("avx2,fma"))) inline std::int64_t whole_sum(__m256i bits, std::size_t count) {
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
  const std::uint64_t patterns = static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
                                 static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
  return static_cast<std::int64_t>(patterns - shift_bits * count);
}

// Takes into the bounds of the scan every offset within `spread` of its
// offset.
inline void widen(chunk_scan& scan, double spread) {
  const double reach_low = scan.offset - spread;
  const double reach_high = scan.offset + spread;
  scan.low = reach_low < scan.low ? reach_low : scan.low;
  scan.high = scan.high < reach_high ? reach_high : scan.high;
}

// One chunk of finite ordinates with |a * y| <= 2^50: the shifted patterns
// (nearest_of) added to `bits`, and the largest |residual| of each lane
// returned: with finite a and y no residual is NaN, so maxpd is the plain
// maximum.
__attribute__((target("avx2,fma"))) inline __m256d scan_chunk(const kernel_constants& c,
                                                              const double* y, __m256i& bits) {
  __m256d worst = _mm256_setzero_pd();
#pragma GCC unroll 8
  for (std::size_t k = 0; k < chunk_pairs; k += 4) {
    __m256d shifted;
    worst = _mm256_max_pd(worst, nearest_of(c, _mm256_loadu_pd(y + k), shifted));
    bits = _mm256_add_epi64(bits, _mm256_castpd_si256(shifted));
  }
  return worst;
}

// One vector of four ordinates at `y`, where the room to the nearer limit
// holds four pairs' worst case but not a chunk's: taken into the scan where
// no lane is near a half. Its offsets on the way are within 4 * bound of
// the start, as a chunk's are within `reach`.
__attribute__((target("avx2,fma"))) inline bool take_vector(const kernel_constants& c,
                                                            const double* y, double near,
                                                            chunk_scan& scan) {
  __m256d shifted;
  const __m256d residual = nearest_of(c, _mm256_loadu_pd(y), shifted);
  if (_mm256_movemask_pd(_mm256_cmp_pd(residual, c.margin, _CMP_LT_OQ)) != 0xF) return false;
  widen(scan, near);
  scan.offset += static_cast<double>(whole_sum(_mm256_castpd_si256(shifted), 4));
  scan.pairs += 4;
  return true;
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

__attribute__((target("avx2,fma"))) chunk_scan scan_chunks_avx2(const double* y, std::size_t pairs,
                                                                double a, double bound,
                                                                double offset, offset_range limits,
                                                                offset_range passed) {
  const kernel_constants c = constants_for(a, bound);
  chunk_scan scan{0, offset, passed.low, passed.high};
  const double reach = bound * static_cast<double>(chunk_pairs);
  const double near = bound * 4;
  while (scan.pairs + chunk_pairs <= pairs) {
    const double below = scan.offset - limits.low;
    const double above = limits.high - scan.offset;
    const double room = above < below ? above : below;
    // Near a limit, where a random walk of the offset may linger for many
    // chunks, the scan goes on a vector at a time while four pairs fit.
    if (room < reach) {
      if (room < near || !take_vector(c, y + scan.pairs, near, scan)) break;
      continue;
    }
    const std::size_t batch = batch_size(room / reach, (pairs - scan.pairs) / chunk_pairs);
    if (batch == 0) break;
    const double* p = y + scan.pairs;
    // The patterns of the chunks taken; a chunk with a lane near a half is
    // left out, and the batch ends there.
    __m256i bits = _mm256_setzero_si256();
    std::size_t taken = 0;
    for (; taken < batch; ++taken) {
      __m256i next = bits;
      const __m256d worst = scan_chunk(c, p + chunk_pairs * taken, next);
      if (_mm256_movemask_pd(_mm256_cmp_pd(worst, c.margin, _CMP_LT_OQ)) != 0xF) break;
      bits = next;
    }
    // Every offset on the way is within `reach` a chunk of the start.
    const double spread = reach * static_cast<double>(taken);
    widen(scan, spread);
    // The sum is at most `spread`, within the room to a limit of the
    // binade, below 2^53: exact as an integer and as a double.
    scan.offset += static_cast<double>(whole_sum(bits, chunk_pairs * taken));
    scan.pairs += chunk_pairs * taken;
    if (taken < batch) break;
  }
  return scan;
}

__attribute__((target("avx2,fma"))) std::uint32_t fill_chunk_avx2(const double* y, double a,
                                                                  double bound,
                                                                  std::int64_t* nearest) {
  const kernel_constants c = constants_for(a, bound);
  std::uint32_t safe = 0;
  for (std::size_t k = 0; k < chunk_pairs; k += 4) {
    __m256d shifted;
    const __m256d residual = nearest_of(c, _mm256_loadu_pd(y + k), shifted);
    // An ordered comparison: NaN fails it.
    const __m256d ok = _mm256_cmp_pd(residual, c.margin, _CMP_LT_OQ);
    // Below 2^51 the whole number is the difference of the bit patterns.
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(nearest + k),
        _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(c.shift)));
    safe |= static_cast<std::uint32_t>(_mm256_movemask_pd(ok)) << k;
  }
  return safe;
}

}  // namespace tabfunc::pairwise
