#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace tabfunc {

/// |v| for a finite nonzero double, exactly significand * 2^exponent: for a
/// normal v the significand lies in [2^52, 2^53), for a subnormal it is below
/// 2^52 and the exponent is -1074.
struct binary_fraction {
  std::uint64_t significand;
  int exponent;

  bool normal() const { return significand >= std::uint64_t{1} << 52; }
};

/// The binary fraction of v; nullopt for zeros, infinities and nan.
constexpr std::optional<binary_fraction> split_double(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t hidden_bit = std::uint64_t{1} << 52;
  const std::uint64_t fraction = bits & (hidden_bit - 1);
  if (biased == 0x7FF || (biased == 0 && fraction == 0)) return std::nullopt;
  if (biased == 0) return binary_fraction{fraction, -1074};
  return binary_fraction{fraction | hidden_bit, biased - 1075};
}

/// The exponent of the lowest set bit of a finite nonzero double: v is a
/// whole multiple of 2^lowest_set_bit(v). nullopt for zeros, infinities, nan.
constexpr std::optional<int> lowest_set_bit(double v) {
  const std::optional<binary_fraction> b = split_double(v);
  if (!b) return std::nullopt;
  return b->exponent + std::countr_zero(b->significand);
}

}  // namespace tabfunc
