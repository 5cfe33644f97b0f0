#include "func/table_read.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "func/text.h"

namespace tabfunc {

namespace {

// Splits a text into white-space separated words.
class words {
 public:
  explicit words(std::string_view text) : text_(text) {}

  // The next word, or an empty view at the end of the text.
  std::string_view next() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::size_t remaining() const { return text_.size() - pos_; }

  // The 1-based line on which `word`, a view into the text, starts. Lines
  // end with "\n", "\r\n" or a lone "\r", as editors write them.
  std::size_t line_of(std::string_view word) const {
    const auto before = static_cast<std::size_t>(word.data() - text_.data());
    std::size_t line = 1;
    for (std::size_t i = 0; i < before; ++i) {
      const bool crlf = text_[i] == '\r' && text_[i + 1] == '\n';
      if (text_[i] == '\n' || (text_[i] == '\r' && !crlf)) ++line;
    }
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class number_error { none, not_a_number, too_large };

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

// A whole word as a number of the read layout: an optional sign, then digits
// with an optional decimal point and an optional exponent.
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

// The count: wholly an optional sign and decimal digits, within 0 to INT_MAX.
result<int> parse_count(std::string_view word) {
  std::string_view digits = word;
  const bool negative = strip_sign(digits);
  const char* end = digits.data() + digits.size();
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), end, v);
  if (digits.empty() || !is_digit(digits.front()) || ptr != end) {
    return refused("the count '" + brief(word) + "' is not a whole number");
  }
  if (negative && v != 0) return refused("the count " + brief(word) + " is negative");
  if (ec == std::errc::result_out_of_range || v > INT_MAX) {
    return refused("the count " + brief(word) + " is beyond the 32-bit range");
  }
  return static_cast<int>(v);
}

std::string at_line(const words& w, std::string_view word) {
  return "line " + std::to_string(w.line_of(word)) + ": ";
}

}  // namespace

result<func> parse_table(std::string_view text) {
  // Editors on Windows start a UTF-8 file with a byte order mark.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark) {
    text.remove_prefix(byte_order_mark.size());
  }
  words w(text);
  const std::string_view count_word = w.next();
  if (count_word.empty()) return refused("the file is empty: no count");
  const result<int> count = parse_count(count_word);
  if (!count) return refused(at_line(w, count_word) + count.why());
  const int n = *count;

  // Each pair takes at least four characters (two separators, two digits):
  // a count the text cannot hold is refused before anything is reserved.
  if (static_cast<std::size_t>(n) > w.remaining() / 4) {
    return refused("the count " + std::to_string(n) + " is more than the file holds");
  }

  std::vector<point> pts(static_cast<std::size_t>(n));
  for (point& p : pts) {
    for (double* v : {&p.x, &p.y}) {
      const std::string_view word = w.next();
      if (word.empty()) {
        return refused("the file ends after " + std::to_string(&p - pts.data()) + " of " +
                       std::to_string(n) + " points");
      }
      switch (parse_number(word, *v)) {
        case number_error::none: break;
        case number_error::not_a_number:
          return refused(at_line(w, word) + "'" + brief(word) + "' is not a number");
        case number_error::too_large:
          return refused(at_line(w, word) + brief(word) + " is too large for a double");
      }
    }
  }
  return func::loaded(std::move(pts));
}

}  // namespace tabfunc
