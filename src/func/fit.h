#pragma once

// The least-squares straight line of a table: func::Approxy, declared with
// the class, and its result.

#include <string>
#include <string_view>

#include "func/func.h"

namespace tabfunc {

/// The least-squares line of a table, and beside it a remark for the user
/// where the line cannot be trusted (empty when there is nothing to say).
struct line_fit {
  /// The remark where the slope's denominator is zero: all abscissae equal.
  static constexpr std::string_view undefined =
      "the slope's denominator is zero: the line is undefined";
  /// The remark where the denominator may have lost the digits a written file
  /// shows to cancellation.
  static constexpr std::string_view unreliable =
      "the abscissae are far from zero for their spread: the line's digits are not reliable";

  func line;
  std::string remark;
};

}  // namespace tabfunc
