#include "number/number_parse.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "same_bits.h"
#include "test_util.h"

using tabfunc::count_error;
using tabfunc::number_error;

TEST(NumberParse, ReadsWholeDecimalWordsAndSaysWhatIsWrongWithOthers) {
  const struct {
    const char* word;
    number_error error;
    double value;  // where it reads
  } cases[] = {
      {"0.5", number_error::none, 0x1p-1},
      {"+.5", number_error::none, 0x1p-1},
      {"5.", number_error::none, 5},
      {"-2E-2", number_error::none, -0.02},
      {"-0", number_error::none, -0.0},
      {"4.5e-320", number_error::none, 0x0.0000000002394p-1022},  // subnormal
      {"1e-400", number_error::none, 0},                          // too small reads as 0
      {"-1e-400", number_error::none, -0.0},                      // keeping its sign
      {"1e-99999999999999999999", number_error::none, 0},         // an exponent beyond 64 bits
      {"0.5e-400", number_error::none, 0},
      {"12.5e-330", number_error::none, 0},
      {"1e400", number_error::too_large, 0},
      {"-1e309", number_error::too_large, 0},
      {"0.00002e313", number_error::too_large, 0},  // the leading digit decides, not the first
      {"1e99999999999999999999", number_error::too_large, 0},
      {"", number_error::not_a_number, 0},
      {"+", number_error::not_a_number, 0},
      {".", number_error::not_a_number, 0},
      {"--1", number_error::not_a_number, 0},
      {"inf", number_error::not_a_number, 0},  // from_chars would take these three
      {"-nan", number_error::not_a_number, 0},
      {"0x10", number_error::not_a_number, 0},
      {"1e", number_error::not_a_number, 0},
      {"1,5", number_error::not_a_number, 0},
      {" 1", number_error::not_a_number, 0},  // white space belongs to no word
      {"1.5e3x", number_error::not_a_number, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    double value = 7;
    EXPECT_EQ(tabfunc::parse_number(c.word, value), c.error);
    // A refused word leaves the value alone.
    EXPECT_TRUE(tabfunc::same_bits(value, c.error == number_error::none ? c.value : 7));
  }
}

TEST(NumberParse, ReadsCountsWithinTheThirtyTwoBitRange) {
  const struct {
    const char* word;
    count_error error;
    int value;  // where it reads
  } cases[] = {
      {"0", count_error::none, 0},
      {"-0", count_error::none, 0},
      {"+12", count_error::none, 12},
      {"2147483647", count_error::none, INT_MAX},
      {"2147483648", count_error::too_large, 0},
      {"99999999999999999999", count_error::too_large, 0},  // beyond 64 bits
      {"-1", count_error::negative, 0},
      {"-2147483649", count_error::negative, 0},
      {"", count_error::not_whole, 0},
      {"+", count_error::not_whole, 0},
      {"3.5", count_error::not_whole, 0},
      {"1e3", count_error::not_whole, 0},
      {"+-1", count_error::not_whole, 0},
      {"abc", count_error::not_whole, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int value = 7;
    EXPECT_EQ(tabfunc::parse_count(c.word, value), c.error);
    EXPECT_EQ(value, c.error == count_error::none ? c.value : 7);
  }
}

TEST(NumberParse, TellsAStartThatNoEndingCanMakeANumberOrACount) {
  const struct {
    const char* start;
    bool never_a_number, never_a_count;
  } cases[] = {
      {"", false, false},       // nothing yet
      {"-", false, false},      // a sign alone
      {"123", false, false},    // digits
      {"+1.5e-", false, true},  // a number's point and exponent, no count's
      {".", false, true},       // a number may start with a point
      {"e5", true, true},       // but not with an exponent
      {"1x", true, true},       // a byte of neither
      {"-x", true, true},       // after the sign
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(tabfunc::never_a_number(c.start), c.never_a_number);
    EXPECT_EQ(tabfunc::never_a_count(c.start), c.never_a_count);
  }
}
