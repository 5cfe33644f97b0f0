#include "func/text.h"

#include <string>

#include <gtest/gtest.h>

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
      {"DEL and backslash", "x\x7fy\\z", "x\\x7fy\\\\z"},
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
      {"forty characters are kept whole", std::string(40, 'n'), std::string(40, 'n')},
      {"the forty-first is cut", std::string(41, 'n'), std::string(40, 'n') + "..."},
      {"the cut counts characters, not bytes", std::string(30, 'n') + std::string(20, '\x01'),
       std::string(30, 'n') +
           [] {
             std::string s;
             for (int i = 0; i < 10; ++i) s += "\\x01";
             return s;
           }() +
           "..."},
      {"a long multibyte name",
       [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "я";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "я";
         return s + "...";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tabfunc::brief(c.text), c.shown);
  }
}

TEST(Text, ABriefOfAHugeWordStaysShort) {
  const std::string word(50'000'000, '\0');
  EXPECT_EQ(tabfunc::brief(word).size(), 40 * 4 + 3);
}
