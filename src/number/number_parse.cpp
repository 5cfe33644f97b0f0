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

}  // namespace

number_error parse_number(std::string_view word, double& value) {
  const bool negative = strip_sign(word);
  // from_chars would also take inf, infinity and nan; the layout has none.
  if (word.empty() || !(is_digit(word.front()) || word.front() == '.')) {
    return number_error::not_a_number;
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
