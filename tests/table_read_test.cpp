#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/table_read.h"
#include "func/table_write.h"
#include "func/text.h"
#include "scratch_dir.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

func parsed(std::string_view text) {
  auto r = parse_table(text);
  EXPECT_TRUE(r.ok()) << r.why();
  return r.ok() ? std::move(*r) : func();
}

}  // namespace

TEST(TableRead, IgnoresHowWhiteSpaceLaysOutTheNumbers) {
  const func expected(0, 2, 1, {{0, 1}, {1, 2}, {2, 4}});
  for (const char* text : {
           "3\n0 1\n1 2\n2 4\n",
           "3 0 1 1 2 2 4",
           "3\t0\t1\n\n\n1 2\n\t2     4",
           "3\r\n0 1\r\n1 2\r\n2 4\r\n",
           "  \n3\n0 1\n1 2\n2 4",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parsed(text), expected);
  }
}

TEST(TableRead, SkipsAByteOrderMarkAtTheStart) {
  // As editors on Windows write UTF-8 files.
  EXPECT_EQ(parsed("\xEF\xBB\xBF"
                   "2\r\n0 1\r\n1 2\r\n"),
            func(0, 1, 1, {{0, 1}, {1, 2}}));
}

TEST(TableRead, DerivesTheRangeAndStepFromThePoints) {
  const struct {
    const char* text;
    double a, b, dx;
  } cases[] = {
      {"5  0 0  0.5 1  1 2  1.5 3  2 4", 0, 2, 0.6},  // (b - a + 1) / n, not the spacing
      {"1  7 3", 7, 7, 1},
      {"3  5 0  1 0  3 0", 5, 3, -1.0 / 3},  // the order in the file, whatever it is
      {"2  -1.5 0  -0.25 0", -1.5, -0.25, 1.125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const func t = parsed(c.text);
    EXPECT_TRUE(same_bits(t.get_a(), c.a));
    EXPECT_TRUE(same_bits(t.get_b(), c.b));
    EXPECT_TRUE(same_bits(t.get_dx(), c.dx));
  }
}

TEST(TableRead, ReadsEveryFormOfDecimalNumber) {
  const func t = parsed("+4  .5 5.  1E3 -2e-2  +1.5 1e-400  -3 -1e-400  4.5e-320 0 trailing words");
  const std::vector<point> expected = {
      {0.5, 5}, {1000, -0.02}, {1.5, 0}, {-3, -0.0}};  // too small reads as 0, keeping its sign
  ASSERT_EQ(t.get_n(), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_bits(t.get_mas()[i].x, expected[i].x));
    EXPECT_TRUE(same_bits(t.get_mas()[i].y, expected[i].y));
  }
  EXPECT_TRUE(same_bits(parsed("1 4.5e-320 0").get_a(), 0x0.0000000002394p-1022));  // subnormal
}

TEST(TableRead, CountOfZeroLoadsAnEmptyTable) {
  EXPECT_TRUE(parsed("0").empty());
  EXPECT_TRUE(parsed("-0\n1 2").empty());
}

TEST(TableRead, RefusesMalformedText) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "the file is empty: no count"},
      {" \n\t ", "the file is empty: no count"},
      {"3.5 0 1 1 2 2 4 ", "line 1: the count '3.5' is not a whole number"},
      {"abc", "line 1: the count 'abc' is not a whole number"},
      {"+ 1 1 2", "line 1: the count '+' is not a whole number"},
      {"-1 0 0", "line 1: the count -1 is negative"},
      {"2147483648 0 0", "line 1: the count 2147483648 is beyond the 32-bit range"},
      {"99999999999999999999 0 0",
       "line 1: the count 99999999999999999999 is beyond the 32-bit range"},
      {"2000000000 1 2", "the count 2000000000 is more than the file holds"},
      {"3\n0 1\n1 2\n", "the count 3 is more than the file holds"},
      {"3\n0 1\n1 2\n          ", "the file ends after 2 of 3 points"},
      {"2 0 1 1          ", "the file ends after 1 of 2 points"},
      {"2\n0 1\n1 abc\n", "line 3: 'abc' is not a number"},
      {"1\n1,5 2", "line 2: '1,5' is not a number"},
      {"1 inf 0", "line 1: 'inf' is not a number"},
      {"1 0 -nan", "line 1: '-nan' is not a number"},
      {"1 0x10 0", "line 1: '0x10' is not a number"},
      {"1 1e 0", "line 1: '1e' is not a number"},
      {"1 --1 0", "line 1: '--1' is not a number"},
      {"1 . 0", "line 1: '.' is not a number"},
      {"1 0 1.5e3x", "line 1: '1.5e3x' is not a number"},
      {"1\n\n0 1e400", "line 3: 1e400 is too large for a double"},
      {"1 -1e309 0", "line 1: -1e309 is too large for a double"},
      // Line ends of every kind count: "\r\n" once, a lone "\r" too.
      {"2\r\n0 1\r\n1 x\r\n", "line 3: 'x' is not a number"},
      {"2\r0 1\r1 x\r", "line 3: 'x' is not a number"},
      {"2\r\r\n\n0 1 1 x", "line 4: 'x' is not a number"},
      // A byte order mark belongs to no word; one in the middle does.
      {"\xEF\xBB\xBF"
       "1\n0 \xEF\xBB\xBF"
       "1",
       "line 2: '\\xef\\xbb\\xbf1' is not a number"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1 0 1",
       "line 1: the count '\\xef\\xbb\\xbf1' is not a whole number"},
      // Quoted words are cut short and their control bytes escaped.
      {"1 0 \x1b[31mred", "line 1: '\\x1b[31mred' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_table(c.text);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why(), c.why);
  }
}

TEST(TableRead, NumbersWrittenWithoutAnExponentAreRangeChecked) {
  const std::string huge = "1" + std::string(400, '0');
  const auto r = parse_table("1 0 " + huge);
  EXPECT_FALSE(r.ok());
  // The message quotes the number briefly.
  EXPECT_EQ(r.why(),
            "line 1: " + huge.substr(0, tabfunc::brief_chars) + "... is too large for a double");
}

TEST(TableRead, TellsTooSmallFromTooLargeBeyondTheDoubleRange) {
  const struct {
    const char* number;
    bool too_large;
  } cases[] = {
      {"0.5e-400", false},
      {"12.5e-330", false},
      {"000.00e5", false},  // zero is no overflow
      {"9e-325", false},
      {"1e-99999999999999999999", false},
      {"2e308", true},
      {"0.00002e313", true},
      {"1e99999999999999999999", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto r = parse_table("1 0 " + std::string(c.number));
    EXPECT_EQ(r.ok(), !c.too_large) << r.why();
    if (r.ok()) {
      EXPECT_TRUE(same_bits(r->get_mas()[0].y, 0));
    }
  }
}

TEST(TableRead, TinyNumbersWrittenWithoutAnExponentReadAsZero) {
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const func t = parsed("1 " + tiny + " -" + tiny);
  EXPECT_TRUE(same_bits(t.get_a(), 0));
  EXPECT_TRUE(same_bits(t.get_mas()[0].y, -0.0));
}

class TableInput : public testing::Test {
 protected:
  scratch_dir dir;
  const func before = loaded({{1, 10}, {2, 20}});
  func t = before;
};

TEST_F(TableInput, LoadsANamedFile) {
  dir.put("t.txt", "2\n5 1\n6 2\n");
  ASSERT_TRUE(succeeded(t.input(dir.file("t.txt"))));
  EXPECT_EQ(t, func(5, 6, 1, {{5, 1}, {6, 2}}));
}

TEST_F(TableInput, RefusedLoadLeavesTheTableAsItWas) {
  dir.put("bad.txt", "3\n0 1\n1 2\n2 oops\n");
  dir.put("short.txt", "3\n0 1\n1 2\n2");
  dir.put("empty.txt", "");
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {dir.file("bad.txt"), "line 4: 'oops' is not a number"},
      {dir.file("short.txt"), "the count 3 is more than the file holds"},
      {dir.file("empty.txt"), "the file is empty: no count"},
      {dir.file("missing.txt"), "cannot be opened: No such file or directory"},
      {dir.path().string(), "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.input(c.name).why(), c.why);
    EXPECT_EQ(t, before);
  }
}

TEST_F(TableInput, TakesNamesOfAnyLength) {
  const std::string name(200, 'n');
  dir.put(name, "1 3 4");
  ASSERT_TRUE(succeeded(t.input(dir.file(name))));
  EXPECT_EQ(t.get_a(), 3);
}
