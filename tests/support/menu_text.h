#pragma once

#include <string>

/// The eight menu lines as one pass of the dialogue shows them, written out
/// here on their own so that a change to the program's text shows up.
inline const std::string menu_text =
    "1 - Vvesti pervuu function\n"
    "2 - Vvesti vtoruu function\n"
    "3 - Slozhit' function\n"
    "4 - Vichest' function\n"
    "5 - Umnozhit' function\n"
    "6 - Interpolirovat' function, kotoraya poluchilas' v rezultate slozhenia\n"
    "7 - Aproksimirovat' function, kotoraya poluchilas' v rezultate slozhenia\n"
    "8 - Vihod\n";

/// `count` passes of the menu.
inline std::string menus(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += menu_text;
  return s;
}
