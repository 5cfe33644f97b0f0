/*
 * Splits the name being typed off a line and converts it for the file search and back. The text
 * from name_at_end goes through name_to_search, a match returns through name_as_typed, and
 * name_for_line then quotes it. Nothing is kept between calls, so both tilde conversions need the
 * same text and home.
 */
#include "platform/name_completion.h"

namespace tabfunc::platform {

namespace {

constexpr std::string_view blanks = " \t";

// The folder as it stands in front of a name: without a trailing "/".
std::string_view folder(std::string_view home) {
  // A home of "/" becomes empty, so "~/etc" is searched as "/etc", not "//etc".
  if (home.ends_with('/')) home.remove_suffix(1);
  return home;
}

}  // namespace

std::optional<name_being_typed> name_at_end(std::string_view line) {
  std::size_t i = 0;
  for (;;) {
    i = line.find_first_not_of(blanks, i);
    if (i == std::string_view::npos) return name_being_typed{line.size(), 0, {}};
    const char first = line[i];
    if (first == '"' || first == '\'') {
      const std::size_t close = line.find(first, i + 1);
      if (close == std::string_view::npos) {
        return name_being_typed{i, first, std::string(line.substr(i + 1))};
      }
      // Bytes right after a closing quote start a new word: "a"b gives b, at 3.
      i = close + 1;
      if (i == line.size()) return std::nullopt;
      continue;
    }
    // A quote inside an unquoted word is an ordinary byte.
    const std::size_t end = line.find_first_of(blanks, i);
    if (end == std::string_view::npos) return name_being_typed{i, 0, std::string(line.substr(i))};
    i = end;
  }
}

std::string name_for_line(std::string_view name, char quote, bool whole) {
  if (quote == 0 && name.find_first_of(blanks) != std::string_view::npos) {
    quote = name.find('"') == std::string_view::npos ? '"' : '\'';
  }
  if (quote == 0) return std::string(name);
  std::string shown(1, quote);
  shown += name;
  if (whole) shown += quote;
  return shown;
}

std::string name_to_search(std::string_view text, std::string_view home) {
  if (!text.starts_with('~')) return std::string(text);
  if (text.starts_with("~/") && !home.empty()) {
    std::string path(folder(home));
    path += text.substr(1);
    return path;
  }
  return "./" + std::string(text);
}

std::string name_as_typed(std::string_view found, std::string_view text, std::string_view home) {
  if (!text.starts_with('~')) return std::string(found);
  const std::string_view prefix = text.starts_with("~/") && !home.empty() ? folder(home) : ".";
  const std::string_view typed = prefix == "." ? "" : "~";
  if (!found.starts_with(prefix)) return std::string(found);
  std::string name(typed);
  // The "/" after "." is dropped, while the one after the folder stays to follow "~": with home
  // "/home/u", "/home/u/abc" becomes "~/abc".
  name += found.substr(prefix.size() + (typed.empty() ? 1 : 0));
  return name;
}

}  // namespace tabfunc::platform
