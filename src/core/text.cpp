#include "core/text.h"

namespace tabfunc {

namespace {

// The length of the UTF-8 sequence of a printable character that starts
// `text`, or 0 where its first byte must be escaped.
std::size_t printable_sequence(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  // The length and the least code point of each lead byte: a longer form of a
  // smaller code point (an overlong sequence) is no valid UTF-8.
  struct form {
    unsigned char first, last;  // the lead bytes of the form
    std::size_t length;
    unsigned char payload;  // the lead byte's bits of the code point
    char32_t least;
  };
  constexpr form forms[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80},
      {0xE0, 0xEF, 3, 0x0F, 0x800},
      {0xF0, 0xF4, 4, 0x07, 0x10000},
  };
  const form* f = nullptr;
  for (const form& candidate : forms) {
    if (lead >= candidate.first && lead <= candidate.last) f = &candidate;
  }
  if (f == nullptr) return 0;
  const std::size_t length = f->length;
  const char32_t least = f->least;
  char32_t code = lead & f->payload;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool valid = code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  // U+0080 to U+009F are the C1 controls, which some terminals obey; the
  // others escaped show nothing or reorder the line (zero-width marks,
  // direction overrides, the byte order mark).
  const bool shows = code > 0x9F && !(code >= 0x200B && code <= 0x200F) &&
                     !(code >= 0x2028 && code <= 0x202E) && !(code >= 0x2060 && code <= 0x2069) &&
                     code != 0xFEFF;
  return valid && shows ? length : 0;
}

}  // namespace

std::string brief(std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  std::size_t characters = 0;
  while (!text.empty() && characters < brief_chars) {
    const std::size_t n = printable_sequence(text);
    if (n > 0) {
      shown.append(text.substr(0, n));
    } else {
      const auto b = static_cast<unsigned char>(text.front());
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 0xFu];
    }
    text.remove_prefix(n > 0 ? n : 1);
    ++characters;
  }
  if (!text.empty()) shown += "...";
  return shown;
}

std::string quoted(std::string_view text) {
  // Appended piece by piece: "'" + std::string trips a false -Wrestrict
  // warning of g++ 12 in optimised builds.
  std::string line(1, '\'');
  line += brief(text);
  line += '\'';
  return line;
}

}  // namespace tabfunc
