#include "func/table_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

  // The 1-based line on which `word`, a view into the text, starts.
  std::size_t line_of(std::string_view word) const {
    const auto before = static_cast<std::size_t>(word.data() - text_.data());
    const std::string_view head = text_.substr(0, before);
    return 1 + static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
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
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
      digits.remove_prefix(1);
    }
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
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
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
std::optional<std::string> parse_count(std::string_view word, int& count) {
  std::string_view digits = word;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  const char* end = digits.data() + digits.size();
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), end, v);
  if (digits.empty() || !is_digit(digits.front()) || ptr != end) {
    return "the count '" + std::string(word) + "' is not a whole number";
  }
  if (negative && v != 0) return "the count " + std::string(word) + " is negative";
  if (ec == std::errc::result_out_of_range || v > INT_MAX) {
    return "the count " + std::string(word) + " is beyond the 32-bit range";
  }
  count = static_cast<int>(v);
  return std::nullopt;
}

std::string at_line(const words& w, std::string_view word) {
  return "line " + std::to_string(w.line_of(word)) + ": ";
}

}  // namespace

outcome parse_table(std::string_view text) {
  words w(text);
  const std::string_view count_word = w.next();
  if (count_word.empty()) return outcome::refused("the file is empty: no count");
  int n = 0;
  if (auto why = parse_count(count_word, n)) return outcome::refused(at_line(w, count_word) + *why);

  // Each pair takes at least four characters (two separators, two digits):
  // a count the text cannot hold is refused before anything is reserved.
  if (static_cast<std::size_t>(n) > w.remaining() / 4) {
    return outcome::refused("the count " + std::to_string(n) + " is more than the file holds");
  }

  std::vector<point> pts(static_cast<std::size_t>(n));
  for (point& p : pts) {
    for (double* v : {&p.x, &p.y}) {
      const std::string_view word = w.next();
      if (word.empty()) {
        return outcome::refused("the file ends after " + std::to_string(&p - pts.data()) + " of " +
                                std::to_string(n) + " points");
      }
      switch (parse_number(word, *v)) {
        case number_error::none: break;
        case number_error::not_a_number:
          return outcome::refused(at_line(w, word) + "'" + std::string(word) + "' is not a number");
        case number_error::too_large:
          return outcome::refused(at_line(w, word) + std::string(word) +
                                  " is too large for a double");
      }
    }
  }
  return {func::loaded(std::move(pts)), {}};
}

namespace {

// The longest line of the written layout: two numbers, a blank and "\n".
constexpr std::size_t max_line = 2 * platform::max_number_chars + 2;

// Writes the line of `p` at `out`; returns its end.
char* format_line(char* out, const point& p, platform::number_format fmt) {
  out = platform::format_number(out, p.x, fmt);
  *out++ = ' ';
  out = platform::format_number(out, p.y, fmt);
  *out++ = '\n';
  return out;
}

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

std::string reason(int err) { return std::strerror(err); }

// A folder given as a file name is refused before it is opened, with one
// reason on every platform: opening or reading one fails as "Is a directory"
// on Linux and as "Permission denied" on Windows.
constexpr const char* folder_refusal = "is a folder";

bool is_folder(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_directory(name, ec);
}

}  // namespace

std::string format_table(const func& t, platform::number_format fmt) {
  const std::span<const point> pts = t.get_mas();
  // Room for the longest lines, reserved but not written: only the pages
  // the text really fills are ever touched.
  std::string text;
  text.reserve(pts.size() * max_line);
  for (const point& p : pts) {
    char line[max_line];
    text.append(line, format_line(line, p, fmt));
  }
  return text;
}

std::optional<std::string> read_file(const std::string& name, std::string& content) {
  if (is_folder(name)) return folder_refusal;
  // Binary mode: "\r\n" and "\n" files read alike, since '\r' is white space.
  const file_ptr f(std::fopen(name.c_str(), "rb"));
  if (!f) return "cannot be opened: " + reason(errno);

  // The size is only a hint for one read of the whole file; a file that
  // reports none (a pipe, a device) is read in pieces.
  std::string text;
  std::error_code ec;
  const std::uintmax_t hint = std::filesystem::file_size(name, ec);
  if (!ec && hint > 0 && hint < text.max_size()) {
    text.resize(static_cast<std::size_t>(hint));
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
  }
  char buf[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
  if (std::ferror(f.get()) != 0) return "cannot be read: " + reason(errno);
  content = std::move(text);
  return std::nullopt;
}

std::optional<std::string> write_table(const std::string& name, const func& t,
                                       platform::number_format fmt) {
  if (is_folder(name)) return folder_refusal;
  // The text goes out in pieces of a fixed size, so that the text of a table
  // of millions of points is never held whole beside its points. The piece
  // is had before the file is touched: running out of memory leaves it alone.
  constexpr std::size_t piece = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buf(new char[piece]);
  const char* const full = buf.get() + piece - max_line;

  // Text mode, so that "\n" is the platform's line end.
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr) return "cannot be created: " + reason(errno);
  int err = 0;
  const auto put = [&](const char* end) {
    const auto size = static_cast<std::size_t>(end - buf.get());
    if (std::fwrite(buf.get(), 1, size, f) != size) err = errno != 0 ? errno : EIO;
    return err == 0;
  };
  char* out = buf.get();
  for (const point& p : t.get_mas()) {
    out = format_line(out, p, fmt);
    if (out < full) continue;
    if (!put(out)) break;
    out = buf.get();
  }
  if (err == 0) put(out);
  // Buffered data reaches the disk at close: a full disk shows up here.
  if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err != 0) return "cannot be wholly written: " + reason(err);
  return std::nullopt;
}

std::optional<std::string> func::input(const std::string& name) {
  std::string text;
  if (auto why = read_file(name, text)) return why;
  outcome loaded = parse_table(text);
  if (!loaded.table) return std::move(loaded.note);
  *this = std::move(*loaded.table);
  return std::nullopt;
}

std::optional<std::string> func::output(const std::string& name,
                                        platform::number_format fmt) const {
  return write_table(name, *this, fmt);
}
