#include "number/number_parse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "core/text.h"

namespace tabfunc {

namespace {

// Whether a decimal number that from_chars found out of range (an unsigned
// one, its word already checked) is too small for a double rather than too
// large: the decimal exponent of its leading digit is negative.
bool underflows(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // A zero is never out of range, so a nonzero digit leads somewhere.
  const std::size_t lead = mantissa.find_first_not_of("0.");
  auto magnitude = lead < point ? static_cast<std::int64_t>(point - lead) - 1
                                : -static_cast<std::int64_t>(lead - point);
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = strip_sign(digits);
    std::int64_t exponent = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc{}) {
      return negative;  // an exponent beyond 64 bits decides alone
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude < 0;
}

// The nearest double to an unsigned `number` of the common plain shape:
// digits, optionally a point and digits, optionally e or E, an optional
// sign and one to three digits; where its digits make an integer m below
// 2^53 and its scale k (the exponent less the digits after the point) lies
// in [-22, 22]. False for any other word, which from_chars then reads. m
// and 10^|k| are doubles exactly, so the one product m * 10^k or quotient
// m / 10^-k, in double arithmetic rounded to nearest, is the nearest double
// to the number: what from_chars gives, with less work.
bool read_plain(std::string_view number, double& value) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  constexpr int most_digits = 19;  // below 2^64 whatever they are
  constexpr int most_scale = 22;   // 10^22 is the largest exact power
  constexpr double powers[most_scale + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = number.data();
  const char* const end = p + number.size();
  std::uint64_t m = 0;
  int digits = 0;
  const auto take_digits = [&] {
    const char* const start = p;
    for (; p != end && is_digit(*p); ++p, ++digits) {
      if (digits < most_digits) m = 10 * m + static_cast<unsigned>(*p - '0');
    }
    return p - start;
  };
  if (take_digits() == 0) return false;
  int scale = 0;
  if (p != end && *p == '.') {
    ++p;
    const auto after_point = take_digits();
    if (after_point == 0) return false;
    scale = -static_cast<int>(after_point);
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && is_sign(*p)) ++p;
    int exponent = 0;
    int exponent_digits = 0;
    for (; p != end && is_digit(*p) && exponent_digits < 3; ++p, ++exponent_digits) {
      exponent = 10 * exponent + (*p - '0');
    }
    if (exponent_digits == 0) return false;
    scale += negative ? -exponent : exponent;
  }
  if (p != end || digits > most_digits || m >= exact_limit || scale < -most_scale ||
      scale > most_scale) {
    return false;
  }
  const auto exact = static_cast<double>(m);
  value = scale < 0 ? exact / powers[-scale] : exact * powers[scale];
  return true;
}

}  // namespace

number_error parse_number(std::string_view word, double& value) {
  const bool negative = strip_sign(word);
  // from_chars would also take inf, infinity and nan; the layout has none.
  if (word.empty() || !(is_digit(word.front()) || word.front() == '.')) {
    return number_error::not_a_number;
  }
  if (double plain = 0; read_plain(word, plain)) {
    value = negative ? -plain : plain;
    return number_error::none;
  }
  const char* end = word.data() + word.size();
  double v = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), end, v, std::chars_format::general);
  if (ptr != end || ec == std::errc::invalid_argument) return number_error::not_a_number;
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(word)) return number_error::too_large;
    v = 0;
  }
  value = negative ? -v : v;
  return number_error::none;
}

count_error parse_count(std::string_view word, int& value) {
  const bool negative = strip_sign(word);
  const char* end = word.data() + word.size();
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), end, v);
  if (word.empty() || !is_digit(word.front()) || ptr != end) return count_error::not_whole;
  if (negative && v != 0) return count_error::negative;
  if (ec == std::errc::result_out_of_range || v > INT_MAX) return count_error::too_large;
  value = static_cast<int>(v);
  return count_error::none;
}

bool never_a_number(std::string_view start) {
  strip_sign(start);
  if (!start.empty() && !is_digit(start.front()) && start.front() != '.') return true;
  return start.find_first_not_of("0123456789.eE+-") != std::string_view::npos;
}

bool never_a_count(std::string_view start) {
  strip_sign(start);
  return std::any_of(start.begin(), start.end(), [](char c) { return !is_digit(c); });
}

}  // namespace tabfunc
