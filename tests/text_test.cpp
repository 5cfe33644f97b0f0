/*
 * Pins down how brief() quotes arbitrary bytes for display: what it shows as is, what it turns
 * into \x escapes, and where it cuts a long text and adds "...". Fixed tables pair an input with
 * its expected quote, while helpers build the longer inputs and the bytes of single code points.
 * Expected escapes come from a separate small encoder here, so brief() is not compared with
 * itself. The last tests cover a huge input and a text cut to brief_bytes before quoting.
 */
#include "core/text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

using tabfunc::brief_chars;

namespace {

// Zero times gives an empty string. A count made by subtraction, such as brief_chars - 10, must
// not go below zero, since it would wrap to a huge size.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

}  // namespace

TEST(Text, QuotesBrieflyAndHarmlessly) {
  const struct {
    const char* name;
    // A std::string can hold a NUL, given an explicit length as in the five-byte row. A hex escape
    // in a literal takes every hex digit after it, so a literal is split where the next character
    // is one, as between \x9b and 2Jb.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "sum.txt", "sum.txt"},
      {"empty", "", ""},
      {"escape sequence", "\x1b[2J\x1b]0;title\a", "\\x1b[2J\\x1b]0;title\\x07"},
      {"NUL and line ends", std::string("a\0b\r\n", 5), "a\\x00b\\x0d\\x0a"},
      {"DEL, and a backslash as it is", "x\x7fy\\z", "x\\x7fy\\z"},
      {"UTF-8 shows as it is", "данные.txt", "данные.txt"},
      {"a C1 control in UTF-8",
       "a\xc2\x9b"
       "2Jb",
       "a\\xc2\\x9b2Jb"},
      {"a lone continuation byte", "a\x80z", "a\\x80z"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"a sequence cut short", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"a UTF-16 surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"a byte order mark shows nothing",
       "\xef\xbb\xbf"
       "1",
       "\\xef\\xbb\\xbf1"},
      {"a direction override reorders the line", "a\xe2\x80\xaetxt.exe", "a\\xe2\\x80\\xaetxt.exe"},
      {"brief_chars characters are kept whole", repeat("n", brief_chars), repeat("n", brief_chars)},
      {"the next one is cut", repeat("n", brief_chars + 1), repeat("n", brief_chars) + "..."},
      {"the cut counts characters, not bytes", repeat("n", brief_chars - 10) + repeat("\x01", 20),
       repeat("n", brief_chars - 10) + repeat("\\x01", 10) + "..."},
      {"a long multibyte name", repeat("я", brief_chars + 10), repeat("я", brief_chars) + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tabfunc::brief(c.text), c.shown);
  }
}

namespace {

// The UTF-8 form of a code point (surrogates too, as the bytes of one).
std::string utf8(char32_t c) {
  // Going through unsigned char keeps just the low eight bits as one byte.
  const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (c < 0x80) return std::string(1, byte(c));
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000) {
    return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  }
  // Takes 0x110000 too, one past the last code point: it becomes F4 90 80 80.
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

// Every byte of `text` escaped.
std::string escaped(std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and give a bad index; as
    // unsigned, 0x9b picks '9' and then 'b'.
    const auto b = static_cast<unsigned char>(ch);
    shown += "\\x";
    shown += hex[b >> 4];
    shown += hex[b & 0xFu];
  }
  return shown;
}

}  // namespace

// Both ends of every range of characters that is escaped, and the
// characters just outside them, which show as they are.
TEST(Text, EscapesEachRangeFromItsFirstToItsLastCharacter) {
  const struct {
    char32_t code;
    bool shows;
  } cases[] = {
      {0x1F, false},    {0x20, true},      {0x7E, true},    {0x7F, false},   {0x80, false},
      {0x9F, false},    {0xA0, true},      {0x7FF, true},   {0x800, true},   {0x200A, true},
      {0x200B, false},  {0x200F, false},   {0x2010, true},  {0x2027, true},  {0x2028, false},
      {0x202E, false},  {0x202F, true},    {0x205F, true},  {0x2060, false}, {0x2069, false},
      {0x206A, true},   {0xD7FF, true},    {0xD800, false}, {0xDFFF, false}, {0xE000, true},
      {0xFEFE, true},   {0xFEFF, false},   {0xFF00, true},  {0xFFFF, true},  {0x10000, true},
      {0x10FFFF, true}, {0x110000, false},
  };
  for (const auto& c : cases) {
    const std::string text = utf8(c.code);
    SCOPED_TRACE(escaped(text));
    // The letters on both sides show that an escape swallows neither neighbour: 0x200B must give
    // a\xe2\x80\x8bz.
    EXPECT_EQ(tabfunc::brief("a" + text + "z"), "a" + (c.shows ? text : escaped(text)) + "z");
  }
  // Lead bytes at the ends of each form's range, followed by continuation
  // bytes: an overlong form below each, and beyond the last code point.
  const struct {
    std::string text;
    bool shows;
  } bytes[] = {
      {"\xC1\xBF", false},         {"\xC2\xA0", true},          {"\xDF\xBF", true},
      {"\xE0\x9F\xBF", false},     {"\xE0\xA0\x80", true},      {"\xEF\xBF\xBF", true},
      {"\xF0\x8F\xBF\xBF", false}, {"\xF0\x90\x80\x80", true},  {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\xC2\x7F", false},
      {"\xC2\xC0", false},
  };
  for (const auto& b : bytes) {
    SCOPED_TRACE(escaped(b.text));
    const std::string shown = tabfunc::brief(b.text);
    if (b.shows) {
      EXPECT_EQ(shown, b.text);
    } else {
      // Four characters are the escape of the first byte, so C1 BF must begin with \xc1; how the
      // bytes after it show is not checked here.
      EXPECT_EQ(shown.substr(0, 4), escaped(b.text.substr(0, 1)));
    }
  }
}

TEST(Text, ABriefOfAHugeWordStaysShort) {
  std::string word;
  word.resize(50'000'000);  // NUL bytes, as in a file of zeros
  // Each NUL kept shows as the four characters \x00, and the three dots follow.
  EXPECT_EQ(tabfunc::brief(word).size(), brief_chars * 4 + 3);
}

TEST(Text, BriefBytesOfATextQuoteAsTheWholeText) {
  // The longest characters, four bytes each, are the worst case.
  const std::string longest = repeat("\xf0\x9f\x98\x80", brief_chars);
  for (const std::string& text : {longest + "x", longest + "xyz", repeat("\x01", 300)}) {
    SCOPED_TRACE(tabfunc::brief(text));
    // The prefix must still reveal that text was cut off: longest is 4 * brief_chars bytes, and
    // one byte beyond it is enough to bring the dots.
    EXPECT_EQ(tabfunc::brief(text.substr(0, tabfunc::brief_bytes)), tabfunc::brief(text));
  }
  // One byte fewer no longer shows that more follows.
  EXPECT_EQ(tabfunc::brief((longest + "x").substr(0, tabfunc::brief_bytes - 1)), longest);
}
