#pragma once

// The vector step of the pairwise sum, shared by the plain and the AVX2/FMA
// translation units. Kept free of library headers: the AVX2 unit is compiled
// for another instruction set, and no inline function it instantiates may be
// shared with the rest of the program.

#include <cstddef>
#include <cstdint>

namespace tabfunc::pairwise_detail {

/// Pairs are summed in chunks of this many, exactly, in double.
inline constexpr std::size_t chunk_pairs = 32;

/// How far from a half the fractional part of a * y must stay for its
/// rounding to be the chain's increment: the 80-bit product and the rounding
/// to 1/2048 of a unit move it by less than 2^-11 between them.
inline constexpr double half_margin = 0.5 - 0x1p-11;

/// The largest |a * y| the kernels take: 2^47 with a fused multiply-add,
/// whose residual is exact, and 2^46 for its scan, which keeps the sums of a
/// lane below 2^51; 2^40 with a rounded product, whose error is then below
/// 2^-14. The caller checks it for a whole row: |a| times the largest
/// finite |y|, and a non-finite y fails the kernels' test of the residual.
inline constexpr double fma_product_bound = 0x1p47;
inline constexpr double fma_scan_bound = 0x1p46;
inline constexpr double plain_product_bound = 0x1p40;

/// Adding and subtracting this rounds any |v| < 2^51 to a whole number.
inline constexpr double round_shift = 0x1.8p52;

/// What a run of chunks did to the running significand: `offset` is the new
/// offset (an integer), `low` and `high` bounds of every offset the chain
/// passed on the way, and `pairs` how many pairs were taken.
struct chunk_scan {
  std::size_t pairs;
  double offset;
  double low;
  double high;
};

namespace {

// Whether the offsets on the way through a chunk, each within `reach` of
// the offset before it, stay within the limits; and if so the chunk's sum
// taken into the scan. Of internal linkage, so that the copy built for AVX2
// stays in its unit.
inline bool take_chunk(chunk_scan& scan, double sum, double reach, double low_limit,
                       double high_limit) {
  const double chunk_low = scan.offset - reach;
  const double chunk_high = scan.offset + reach;
  if (chunk_low < low_limit || chunk_high > high_limit) return false;
  if (chunk_low < scan.low) scan.low = chunk_low;
  if (chunk_high > scan.high) scan.high = chunk_high;
  scan.offset += sum;
  scan.pairs += chunk_pairs;
  return true;
}

}  // namespace

/// Takes whole chunks of the pairs (x, y) at `xy` (x at even, y at odd
/// places) while every product a * y is safely away from a rounding half,
/// adding round(a * y) to `offset`, and while low and high stay within
/// [low_limit, high_limit], where no |round(a * y)| exceeds `bound`. Stops
/// before the first chunk that fails.
using chunk_kernel = chunk_scan (*)(const double* xy, std::size_t pairs, double a, double bound,
                                    double offset, double low_limit, double high_limit, double low,
                                    double high);

/// For one chunk of the pairs at `xy`, in their order: round(a * y) into
/// `nearest`, and bit k of the result set where that is safely the chain's
/// increment (no lane near a half; the row's bound on |a * y| holds).
using chunk_filler = std::uint32_t (*)(const double* xy, double a, std::int64_t* nearest);

/// Plain double arithmetic (SSE2 on x86-64): products below 2^40.
chunk_scan scan_chunks_plain(const double* xy, std::size_t pairs, double a, double bound,
                             double offset, double low_limit, double high_limit, double low,
                             double high);

std::uint32_t fill_chunk_plain(const double* xy, double a, std::int64_t* nearest);

/// Fused multiply-add in 256-bit vectors: products below 2^46. Only on a
/// processor with AVX2 and FMA.
chunk_scan scan_chunks_avx2(const double* xy, std::size_t pairs, double a, double bound,
                            double offset, double low_limit, double high_limit, double low,
                            double high);

std::uint32_t fill_chunk_avx2(const double* xy, double a, std::int64_t* nearest);

/// Whether scan_chunks_avx2 may run here: the processor and the system
/// support it, and the build has it.
bool avx2_available();

}  // namespace tabfunc::pairwise_detail
