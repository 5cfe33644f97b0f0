#pragma once

// The running sum of the pairwise chain inside one binade: while it stays
// there, each step of the chain adds to the integer significand a whole
// number that the product alone decides. Inline: the walk takes these steps
// by the billion.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "number/double_bits.h"
#include "platform/x87_rounding.h"

namespace tabfunc::pairwise {

inline constexpr std::int64_t two52 = std::int64_t{1} << 52;
inline constexpr std::int64_t two53 = std::int64_t{1} << 53;

/// A finite, nonzero, normal double s as sign * m * 2^(e - 52), m in
/// [2^52, 2^53).
struct binade {
  bool negative;
  int e;
  std::int64_t m;
};

/// The binade form of s; nullopt for zero, subnormal, infinite or NaN s.
inline std::optional<binade> binade_of(double s) {
  const std::optional<tabfunc::binary_fraction> f = tabfunc::split_double(s);
  if (!f || !f->normal()) return std::nullopt;
  // |s| = significand * 2^exponent with the significand in [2^52, 2^53).
  return binade{std::signbit(s), f->exponent + 52, static_cast<std::int64_t>(f->significand)};
}

/// The double sign * m * 2^(e - 52).
inline double value_of(const binade& b) {
  const auto bits = (static_cast<std::uint64_t>(b.negative) << 63) |
                    (static_cast<std::uint64_t>(b.e + 1023) << 52) |
                    (static_cast<std::uint64_t>(b.m) & ((std::uint64_t{1} << 52) - 1));
  return std::bit_cast<double>(bits);
}

/// 2^k for |k| up to 2046, exact in the 80-bit format.
inline long double pow2l(int k) {
  // 2^j for j in the normal range of double.
  const auto pow2 = [](int j) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(j + 1023) << 52);
  };
  return static_cast<long double>(pow2(k / 2)) * pow2(k - k / 2);
}

/// The product p as a whole number of 2^(e - 63), the 80-bit grid of the
/// binade, rounded to nearest even, with the sign of the binade; INT64_MIN
/// where it does not fit.
inline std::int64_t grid_units(const binade& b, long double p) {
  const long double unit = pow2l(63 - b.e);
  return platform::round_to_int64(p * (b.negative ? -unit : unit));
}

/// Whether q grid units are exactly half a unit of the binade's last place
/// away from a multiple of it: a tie of the whole sum.
constexpr bool is_tie(std::int64_t q) { return (q & 2047) == 1024; }

/// m + round(q / 2048), the significand after a step of q grid units: a half
/// rounds up, and a tie goes to the even result. Since 2048 m is even, q
/// alone tells a tie.
constexpr std::int64_t rounded_step(std::int64_t m, std::int64_t q) {
  const std::int64_t next = m + (q >> 11) + ((q >> 10) & 1);
  return is_tie(q) ? next & ~std::int64_t{1} : next;
}

/// One step of the chain inside the binade: s + p rounded to 80 bits and then
/// to double, as an update of b.m by the grid units q of p. False, with b
/// unchanged, where the result leaves the binade.
inline bool step_in_binade(binade& b, std::int64_t q) {
  if (q == std::numeric_limits<std::int64_t>::min()) return false;
  // s + p is T = 2048 m + q grid units; it rounds on this grid only while T
  // is in [2^63, 2^64). Below 2^63 the grid is finer, and a new m of 2^52
  // can then be wrong.
  if (q < -((b.m - two52) << 11)) return false;
  const std::int64_t next = rounded_step(b.m, q);
  if (next >= two53) return false;
  b.m = next;
  return true;
}

}  // namespace tabfunc::pairwise
