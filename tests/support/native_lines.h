#pragma once

#include <string>
#include <string_view>

/// The line end that text mode writes: the program's result files and its
/// console output end their lines with "\r\n" on Windows and "\n" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

/// `text` as the platform writes it in text mode: each "\n" as native_line_end.
/// Tests compare files and streams with this, byte for byte, so that what a
/// user of each platform gets is what is checked.
inline std::string native_lines(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      s += native_line_end;
    } else {
      s += c;
    }
  }
  return s;
}
