#include "core/text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

using tabfunc::brief_chars;

namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

}  // namespace

TEST(Text, QuotesBrieflyAndHarmlessly) {
  const struct {
    const char* name;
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

TEST(Text, ABriefOfAHugeWordStaysShort) {
  std::string word;
  word.resize(50'000'000);  // NUL bytes, as in a file of zeros
  EXPECT_EQ(tabfunc::brief(word).size(), brief_chars * 4 + 3);
}

TEST(Text, BriefBytesOfATextQuoteAsTheWholeText) {
  // The longest characters, four bytes each, are the worst case.
  const std::string longest = repeat("\xf0\x9f\x98\x80", brief_chars);
  for (const std::string& text : {longest + "x", longest + "xyz", repeat("\x01", 300)}) {
    SCOPED_TRACE(tabfunc::brief(text));
    EXPECT_EQ(tabfunc::brief(text.substr(0, tabfunc::brief_bytes)), tabfunc::brief(text));
  }
  // One byte fewer no longer shows that more follows.
  EXPECT_EQ(tabfunc::brief((longest + "x").substr(0, tabfunc::brief_bytes - 1)), longest);
}
