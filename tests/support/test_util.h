#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "func/func.h"
#include "same_bits.h"
#include "table/table_write.h"

namespace tabfunc {

/// A verdict of same_bits as a GoogleTest assertion, with what differs as its message.
inline bits_verdict::operator ::testing::AssertionResult() const {
  if (*this) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << difference();
}

/// Whether two texts are equal. A difference is shown by the sizes and the
/// first line that differs, never by a diff of the whole texts (which grows
/// to gigabytes for texts of megabytes).
inline ::testing::AssertionResult same_text(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()),
                    expected.begin())
          .first -
      actual.begin());
  const std::size_t line_start = actual.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line_start == std::string_view::npos || at == 0 ? 0 : line_start + 1;
  const auto line_of = [from](std::string_view text) {
    return std::string(text.substr(from, std::min<std::size_t>(text.find('\n', from) - from, 80)));
  };
  const auto line =
      1 + std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(from), '\n');
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << "; first difference on line "
         << line << ": got '" << line_of(actual) << "', expected '" << line_of(expected) << "'";
}

/// Whether a request succeeded; its reason when it did not.
template <class T>
::testing::AssertionResult succeeded(const tabfunc::result<T>& r) {
  if (r.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "refused: " << r.why();
}

/// The written layout of `t`, with three exponent digits.
inline std::string text_of(const func& t) {
  return tabfunc::format_table(t.get_mas(), tabfunc::number_format{});
}

/// A table as a table file with these points would load.
inline func loaded(table_points pts) { return func::loaded(std::move(pts)); }

/// Points (x, y) for whole-number abscissae first, first + 1, ... with the given ordinates.
inline table_points from(int first, const std::vector<double>& ys) {
  table_points pts;
  pts.reserve(ys.size());
  for (double y : ys) pts.push_back({static_cast<double>(first++), y});
  return pts;
}

}  // namespace tabfunc
