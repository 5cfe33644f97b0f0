#include "number/number_format.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

struct format_case {
  double value;
  const char* three;  // three exponent digits, the default
  const char* two;    // two, as "PRINTF_EXPONENT_DIGITS" can ask
};

std::string formatted(double v, int digits) {
  std::string s;
  tabfunc::append_number(s, v,
                         tabfunc::number_format{static_cast<tabfunc::exponent_width>(digits)});
  return s;
}

}  // namespace

TEST(NumberFormat, WritesSixSignificantDigitsInGeneralNotation) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const format_case cases[] = {
      {0.5, "0.5", "0.5"},
      {2, "2", "2"},
      {0.0001, "0.0001", "0.0001"},
      {123456, "123456", "123456"},
      {1234567, "1.23457e+006", "1.23457e+06"},
      {1.0 / 3, "0.333333", "0.333333"},
      {1e7, "1e+007", "1e+07"},
      {0.00001, "1e-005", "1e-05"},
      {2.5e6, "2.5e+006", "2.5e+06"},
      {999999.5, "1e+006", "1e+06"},   // rounds up into exponent notation
      {9.999995, "10", "10"},          // the double lies just above the tie
      {100000.5, "100000", "100000"},  // an exact tie goes to the even digit
      {100001.5, "100002", "100002"},
      {0.000099999995, "0.0001", "0.0001"},  // rounds up out of exponent notation
      {-1.5e-300, "-1.5e-300", "-1.5e-300"},
      {1e99, "1e+099", "1e+99"},  // the widest exponent of two digits, and the next
      {1e100, "1e+100", "1e+100"},
      {1e-100, "1e-100", "1e-100"},
      {1.7976931348623157e308, "1.79769e+308", "1.79769e+308"},
      {4.9406564584124654e-324, "4.94066e-324", "4.94066e-324"},
      {0, "0", "0"},
      {-0.0, "-0", "-0"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::nan(""), "nan", "nan"},
      {-std::nan(""), "nan", "nan"},  // no sign on a NaN
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.three);
    EXPECT_EQ(formatted(c.value, 3), c.three);
    EXPECT_EQ(formatted(c.value, 2), c.two);
  }
}

TEST(NumberFormat, TakesTwoExponentDigitsOnlyWhenTheSettingStartsWithZeroToTwo) {
  const struct {
    const char* setting;
    int digits;
  } cases[] = {
      {nullptr, 3}, {"", 3},  {"0", 2}, {"1", 2}, {"2", 2},
      {"2abc", 2},  {"3", 3}, {"9", 3}, {"x", 3}, {" 2", 3},  // only the first character counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    EXPECT_EQ(tabfunc::number_format_for_setting(c.setting).exponent_digits(), c.digits);
  }
}
