#include "number/number_parse.h"

#include <charconv>
#include <climits>
#include <random>
#include <string>
#include <string_view>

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

// Plain words (digits, a point, an exponent of up to three digits) are read
// by a shortcut where their digits and scale allow an exact product or
// quotient; everywhere, at the shortcut's edges too, the value must be the
// nearest double, which from_chars gives.
TEST(NumberParse, ReadsPlainWordsAsTheNearestDouble) {
  const auto nearest = [](const std::string& word) {
    std::string_view digits = word;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return negative ? -v : v;
  };
  const auto check = [&](const std::string& word) {
    SCOPED_TRACE(word);
    double value = 7;
    ASSERT_EQ(tabfunc::parse_number(word, value), number_error::none);
    EXPECT_TRUE(tabfunc::same_bits(value, nearest(word)));
  };
  // The edges: m at 2^53, the scale at +-22 and beyond, long runs of digits.
  for (const char* word : {"9007199254740991",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740995e-3",
                           "1e22",
                           "1e23",
                           "3e22",
                           "3e23",
                           "7e-22",
                           "7e-23",
                           "123456789e13",
                           "123456789e14",
                           "4.9406564584124654e-9",
                           "1234567890123456789",
                           "12345678901234567890",
                           "0.1",
                           "-0.0",
                           "+0.30000000000000004",
                           "00000000000000000001.5",
                           "1.5E+007",
                           "2.5e-007",
                           "8.98846567431158e307",
                           "1e-999",
                           "5e-324",
                           "999999999999999999e-22"}) {
    check(word);
  }
  std::mt19937_64 rng(20270101);
  const auto digits = [&rng](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  for (int round = 0; round < 200'000; ++round) {
    std::string word = rng() % 4 == 0 ? "-" : "";
    word += digits(1 + static_cast<int>(rng() % 12));
    if (rng() % 2 == 0) {
      // Appended: g++ 12 warns falsely on "." + std::string (-Wrestrict).
      word += '.';
      word += digits(1 + static_cast<int>(rng() % 10));
    }
    if (rng() % 2 == 0) {
      word += rng() % 2 == 0 ? 'e' : 'E';
      const int exponent = static_cast<int>(rng() % 61) - 30;
      if (exponent >= 0 && rng() % 2 == 0) word += '+';
      word += std::to_string(exponent);
    }
    check(word);
    if (HasFatalFailure() || HasFailure()) return;
  }
}
