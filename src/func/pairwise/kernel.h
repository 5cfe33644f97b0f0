#pragma once

// The vector step of the pairwise sum, shared by the plain and the AVX2/FMA
// translation units. Kept free of library headers and of inline functions:
// the AVX2 unit must define nothing that the rest of the program could bind
// to in its place.

#include <cstddef>
#include <cstdint>

namespace tabfunc::pairwise {

/// Pairs are summed in chunks of this many, exactly, in double.
inline constexpr std::size_t chunk_pairs = 32;

/// How far from a half the fractional part of a * y must stay for its
/// rounding to be the chain's increment: the 80-bit product and the rounding
/// to 1/2048 of a unit move it by less than 2^-11 between them.
inline constexpr double half_margin = 0.5 - 0x1p-11;

/// The same for the fused multiply-add, whose residual r = a * y - round(a * y)
/// is the exact one rounded once (by at most 2^-54). With f = a * y exact,
/// the chain's q is the 80-bit product x * y (relative error 2^-64) in grid
/// units of 2^-11, rounded to a whole number: |q / 2048 - f| is at most
/// (1/2 + 2048 |f| 2^-64) / 2048. For |f| <= 2^47 that is 2^-12 + 2^-17, and
/// where |r| < 1/2 - 2^-12 - 2^-16, q / 2048 lies strictly between
/// round(f) - 1/2 and round(f) + 1/2: no tie, and round(q / 2048) =
/// round(f). For |f| <= 2^50 it is 2^-12 + 2^-14, covered by the wider
/// margin 2^-12 + 2^-13.
inline constexpr double fma_half_margin = 0.5 - 0x1.1p-12;
inline constexpr double fma_wide_half_margin = 0.5 - 0x1.8p-12;

/// The largest |a * y| the kernels take: 2^50 with a fused multiply-add
/// (the wider margin above 2^47), which keeps round(a * y) below 2^51 for
/// the shift below; 2^40 with a rounded product, whose error is then below
/// 2^-14. The caller checks it for a whole row, and passes it to the
/// kernels: |a| times the largest finite |y|. A non-finite y fails the
/// fillers' and the plain scan's test of the residual; the AVX2 scan is
/// only given finite ordinates.
inline constexpr double fma_narrow_bound = 0x1p47;
inline constexpr double fma_product_bound = 0x1p50;
inline constexpr double plain_product_bound = 0x1p40;

/// Adding and subtracting this rounds any |v| < 2^51 to a whole number.
inline constexpr double round_shift = 0x1.8p52;

/// What a run of chunks did to the running significand: `offset` is the
/// offset reached (an integer), `low` and `high` bounds of every offset the
/// chain passed on the way, and `pairs` how many pairs were taken.
struct chunk_scan {
  std::size_t pairs;
  double offset;
  double low;
  double high;
};

/// A range of offsets [low, high]: the limits every offset on the way must
/// stay within, or the bounds of those passed so far. Two doubles, passed in
/// registers.
struct offset_range {
  double low;
  double high;
};

/// Takes whole chunks of the ordinates at `y` (the table's, one after the
/// other), from `offset` and the bounds `passed` so far, while every
/// product a * y is safely away from a rounding half, adding round(a * y) to
/// the offset, and while the offsets on the way stay within `limits`, where
/// no |round(a * y)| exceeds `bound`. Where the room to a limit is less than
/// a chunk's worst case, the AVX2 scan goes on by vectors of four pairs, so
/// its `pairs` is a multiple of four. Stops before the first chunk (or
/// vector) that fails.
using chunk_kernel = chunk_scan (*)(const double* y, std::size_t pairs, double a, double bound,
                                    double offset, offset_range limits, offset_range passed);

/// For one chunk of the ordinates at `y`, in their order: round(a * y) into
/// `nearest`, and bit k of the result set where that is safely the chain's
/// increment (no lane near a half, given that no |a * y| exceeds `bound`).
using chunk_filler = std::uint32_t (*)(const double* y, double a, double bound,
                                       std::int64_t* nearest);

/// Plain double arithmetic (SSE2 on x86-64): products below 2^40.
chunk_scan scan_chunks_plain(const double* y, std::size_t pairs, double a, double bound,
                             double offset, offset_range limits, offset_range passed);

std::uint32_t fill_chunk_plain(const double* y, double a, double bound, std::int64_t* nearest);

/// Fused multiply-add in 256-bit vectors: products below 2^50; the scan
/// only on finite ordinates. Only where platform::has_avx2_fma() holds.
chunk_scan scan_chunks_avx2(const double* y, std::size_t pairs, double a, double bound,
                            double offset, offset_range limits, offset_range passed);

std::uint32_t fill_chunk_avx2(const double* y, double a, double bound, std::int64_t* nearest);

}  // namespace tabfunc::pairwise
