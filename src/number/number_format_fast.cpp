// The fast path of format_number: six significant digits, rounded exactly.
//
// %g at precision 6 prints the value rounded to six significant digits, the
// rounding done on the exact binary value with ties to even. So the work is:
// find the decimal exponent x (10^x <= |v| < 10^(x+1)), form the scaled value
// s = |v| * 10^(5 - x), which lies in [10^5, 10^6), and round s to an integer.
// Everything here does that with integers only, so that the remainder of s is
// known exactly and a tie is recognised as a tie: no error bound is involved.
// Values for which the integers would not fit are left to std::to_chars.

#include "number/number_format_fast.h"

#include "number/double_bits.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tabfunc {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 six_digit_low = 100'000;    // 10^5, the smallest six-digit integer
constexpr u64 six_digit_end = 1'000'000;  // 10^6, one past the largest

// The binades the fast path takes: 2^lowest_binade <= |v| < 2^(highest_binade + 1).
// Below, the scaling would need 5^k beyond 64 bits (see max_scale_up); above,
// the value itself would not fit a 64-bit integer.
constexpr int lowest_binade = -73;
constexpr int highest_binade = 63;

// The largest k with 5^k in 64 bits (5^27 < 2^63 < 5^28), so that a 53-bit
// significand times 5^k stays below 2^116. Values down to 2^-73 need k <= 27.
constexpr int max_scale_up = 27;

// Values below 2^64 have x <= 19 and need 10^j for j <= 14 at most; the table
// goes to 10^19, the largest power of ten in 64 bits.
constexpr int max_scale_down = 19;

template <int last>
constexpr std::array<u64, last + 1> powers_of(u64 base) {
  std::array<u64, last + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * base;
  return p;
}

constexpr auto pow5 = powers_of<max_scale_up>(5);
constexpr auto pow10 = powers_of<max_scale_down>(10);

/// |v| as a binary fraction when v is a normal double; nullopt for zeros,
/// subnormals, infinities and nan.
std::optional<binary_fraction> split_normal(double v) {
  std::optional<binary_fraction> b = split_double(v);
  if (b && !b->normal()) return std::nullopt;
  return b;
}

/// floor(log10(2^e2)) for e2 in the fast path's binades, by an integer
/// formula: 78913 / 2^18 is log10(2) less 8e-7. The static_assert below checks
/// every e2 of the range exactly.
constexpr int floor_log10_pow2(int e2) { return (e2 * 78913) >> 18; }

/// 10^n in 128 bits, 0 <= n <= 38.
constexpr u128 wide_pow10(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

/// Whether 10^x <= 2^e2 < 10^(x + 1) holds for x = floor_log10_pow2(e2) and
/// every binade the fast path takes, compared in integers. For e2 < 0 with
/// q = 2^-e2 it reads q <= 10^-x and 10^(-x - 1) < q.
constexpr bool floor_log10_pow2_is_exact() {
  for (int e2 = lowest_binade; e2 <= highest_binade; ++e2) {
    const int x = floor_log10_pow2(e2);
    const bool exact =
        e2 >= 0 ? wide_pow10(x) <= (u128{1} << e2) && (u128{1} << e2) < wide_pow10(x + 1)
                : (u128{1} << -e2) <= wide_pow10(-x) && wide_pow10(-x - 1) < (u128{1} << -e2);
    if (!exact) return false;
  }
  return true;
}
static_assert(floor_log10_pow2_is_exact());

/// Where the discarded fraction of a scaled value lies: nothing at all, or
/// somewhere relative to one half.
enum class fraction { zero, below_half, half, above_half };

/// A scaled value split exactly into its integer part and what was cut off.
struct truncated {
  u64 whole;
  fraction rest;
};

/// Classifies the fraction r / d for 0 <= r < d, without forming 2r.
template <class unsigned_int>
fraction classify(unsigned_int r, unsigned_int d) {
  if (r == 0) return fraction::zero;
  const unsigned_int other = d - r;
  if (r < other) return fraction::below_half;
  return r == other ? fraction::half : fraction::above_half;
}

/// b * 10^k for 0 <= k <= max_scale_up, truncated exactly.
///
/// b * 10^k = significand * 5^k * 2^(exponent + k). The product p of the first
/// two is below 2^53 * 2^63 = 2^116 and exact in 128 bits; the power of two is
/// a right shift. For the exponents round_to_six_digits tries, 10^5 <= result
/// < 10^7, so 2^shift = p / result lies in (2^52 / 10^7, 2^116 / 10^5) and the
/// shift in [29, 99]; anything else is refused rather than trusted.
std::optional<truncated> scale_up(binary_fraction b, int k) {
  const u128 p = u128{b.significand} * pow5[static_cast<std::size_t>(k)];
  const int shift = -(b.exponent + k);
  if (shift <= 0 || shift >= 128) return std::nullopt;
  const u128 whole = p >> shift;
  if (whole >= u128{10} * six_digit_end) return std::nullopt;
  const u128 one = u128{1} << shift;
  return truncated{static_cast<u64>(whole), classify(p & (one - 1), one)};
}

/// b / 10^j for 1 <= j <= max_scale_down and b < 2^64, truncated exactly.
///
/// With n / d = b / 10^j: for exponent >= 0, n = significand * 2^exponent is b
/// itself (an integer below 2^64) and d = 10^j. For exponent < 0, n is the
/// significand and d = 10^j * 2^-exponent; since n / d >= 10^5, d <= n / 10^5
/// < 2^37. One 64-bit division gives the integer part and the exact remainder.
std::optional<truncated> scale_down(binary_fraction b, int j) {
  const u64 ten_j = pow10[static_cast<std::size_t>(j)];
  u64 n = b.significand;
  u128 d = ten_j;
  if (b.exponent >= 0) {
    if (b.exponent >= 12) return std::nullopt;  // b >= 2^64
    n <<= b.exponent;
  } else {
    if (b.exponent <= -64) return std::nullopt;
    d <<= -b.exponent;
    // Never true for the exponents round_to_six_digits tries (see above), and
    // refusing it keeps d within 64 bits.
    if (d > n) return std::nullopt;
  }
  const auto d64 = static_cast<u64>(d);
  return truncated{n / d64, classify(n % d64, d64)};
}

/// |b| * 10^(5 - x) truncated exactly, or nullopt when the integers would not
/// be exact.
std::optional<truncated> scale_to_six_digits(binary_fraction b, int x) {
  const int k = 5 - x;
  if (k >= 0) return k <= max_scale_up ? scale_up(b, k) : std::nullopt;
  return -k <= max_scale_down ? scale_down(b, -k) : std::nullopt;
}

/// t / 10, still exact: with t = w + f (w whole, 0 <= f < 1) and w = 10q + d,
/// t / 10 = q + (d + f) / 10, and (d + f) / 10 against 1/2 is d + f against 5.
truncated drop_last_digit(truncated t) {
  const u64 d = t.whole % 10;
  fraction rest = fraction::above_half;
  if (d == 0 && t.rest == fraction::zero) {
    rest = fraction::zero;
  } else if (d < 5) {
    rest = fraction::below_half;
  } else if (d == 5 && t.rest == fraction::zero) {
    rest = fraction::half;
  }
  return truncated{t.whole / 10, rest};
}

/// Round half to even, on an exact integer part and fraction.
u64 round_half_even(truncated t) {
  switch (t.rest) {
    case fraction::zero:
    case fraction::below_half: return t.whole;
    case fraction::half: return t.whole + (t.whole & 1);
    case fraction::above_half: break;
  }
  return t.whole + 1;
}

/// A positive decimal with six significant digits: digits * 10^(exponent - 5),
/// digits in [10^5, 10^6). The exponent is the one %g chooses its notation by.
struct six_digits {
  u64 digits;
  int exponent;
};

/// |v| rounded to six significant digits as %g rounds it, when v is a normal
/// double in the fast path's binades (2^-73 <= |v| < 2^64); nullopt otherwise.
std::optional<six_digits> round_to_six_digits(double v) {
  const std::optional<binary_fraction> b = split_normal(v);
  if (!b) return std::nullopt;
  // 2^e2 <= |v| < 2^(e2 + 1).
  const int e2 = b->exponent + 52;
  if (e2 < lowest_binade || e2 > highest_binade) return std::nullopt;
  // x = floor(log10(2^e2)) is the decimal exponent of |v| or one below it,
  // since |v| < 2 * 2^e2 < 2 * 10^(x + 1). One below shows as a scaled value of
  // seven digits; then the next exponent up is the right one, and its scaled
  // value is a tenth of this one.
  int x = floor_log10_pow2(e2);
  std::optional<truncated> t = scale_to_six_digits(*b, x);
  if (!t) return std::nullopt;
  if (t->whole >= six_digit_end) {
    *t = drop_last_digit(*t);
    ++x;
  }
  if (t->whole < six_digit_low || t->whole >= six_digit_end) return std::nullopt;

  // Rounding can carry into a seventh digit (999999.5 -> 10^6): the value then
  // is exactly 10^(x + 1), and %g takes its notation from that exponent.
  u64 digits = round_half_even(*t);
  if (digits == six_digit_end) {
    digits = six_digit_low;
    ++x;
  }
  return six_digits{digits, x};
}

char* write_text(char* out, const char* text, std::size_t n) {
  std::memcpy(out, text, n);
  return out + n;
}

/// "00" to "99", so that six digits take three independent look-ups rather
/// than a chain of six divisions.
constexpr auto two_digit_table = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

/// Writes n (0 to 99) as two digits.
void write_two_digits(char* out, u64 n) { std::memcpy(out, &two_digit_table[2 * n], 2); }

/// Writes the exponent of d.ddddde+XX: a sign, then |x| with at least two
/// digits (as C writes it) and at least `min_digits`.
char* write_exponent(char* out, int x, int min_digits) {
  *out++ = x < 0 ? '-' : '+';
  int a = x < 0 ? -x : x;
  int width = a >= 100 ? 3 : 2;
  if (min_digits > width) width = min_digits;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + a % 10);
    a /= 10;
  }
  return out + width;
}

/// Writes d as %g does: fixed notation for exponents -4..5, d.ddddde+XX
/// otherwise, trailing zeros of the fraction and a bare point left out.
char* write_six_digits(char* out, six_digits d, int exponent_digits) {
  char digit[6];
  write_two_digits(digit, d.digits / 10'000);
  write_two_digits(digit + 2, d.digits / 100 % 100);
  write_two_digits(digit + 4, d.digits % 100);
  std::size_t kept = 6;  // significant digits left after dropping trailing zeros
  while (kept > 1 && digit[kept - 1] == '0') --kept;

  const int x = d.exponent;
  if (x >= 6 || x < -4) {
    *out++ = digit[0];
    if (kept > 1) {
      *out++ = '.';
      out = write_text(out, digit + 1, kept - 1);
    }
    *out++ = 'e';
    return write_exponent(out, x, exponent_digits);
  }
  if (x >= 0) {
    // x + 1 digits before the point (zeros among them are kept), then the rest.
    const std::size_t before = static_cast<std::size_t>(x) + 1;
    out = write_text(out, digit, before);
    if (kept > before) {
      *out++ = '.';
      out = write_text(out, digit + before, kept - before);
    }
    return out;
  }
  // 0.000ddd: -x - 1 zeros between the point and the first digit.
  out = write_text(out, "0.000", static_cast<std::size_t>(1 - x));
  return write_text(out, digit, kept);
}

}  // namespace

char* try_format_number_fast(char* first, double v, int exponent_digits) {
  const auto bits = std::bit_cast<u64>(v);
  const u64 magnitude = bits & ~(u64{1} << 63);
  const u64 infinity = u64{0x7ff} << 52;
  if (magnitude > infinity) return write_text(first, "nan", 3);

  // Decide before writing anything, so that a refusal leaves `first` untouched.
  std::optional<six_digits> d;
  if (magnitude != 0 && magnitude != infinity) {
    d = round_to_six_digits(v);
    if (!d) return nullptr;
  }
  char* out = first;
  if ((bits >> 63) != 0) *out++ = '-';
  if (magnitude == infinity) return write_text(out, "inf", 3);
  if (magnitude == 0) return write_text(out, "0", 1);
  return write_six_digits(out, *d, exponent_digits);
}

}  // namespace tabfunc
