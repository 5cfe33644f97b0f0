#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tabfunc::platform {

/// The file name being typed at the end of a line, as Tab completes it.
struct name_being_typed {
  std::size_t start = 0;  ///< where it starts in the line, its quote included
  char quote = 0;         ///< the quote it opened with ('"' or '\''), or 0
  std::string text;       ///< its bytes so far, without the quote
};

/// The name that `line` (up to the cursor) ends in: the last word, where a
/// word that opens with a quote runs to the same quote, blanks among its
/// bytes; an empty name at the end where the line ends in a blank. Nullopt
/// where the line ends with a quoted name already closed.
std::optional<name_being_typed> name_at_end(std::string_view line);

/// `name` as the line shows it: after `quote` where the name opened with
/// one, else after '"' where it holds a blank ('\'' where it also holds a
/// '"'), else as it is; with the closing quote where `whole` (the name is
/// complete, no folder to go on into).
std::string name_for_line(std::string_view name, char quote, bool whole);

/// `text` with "~/" at its start as the folder `home` (where that is not
/// empty), for the file-name search; a "~" that begins no "~/" is kept from
/// the search's own expansion of "~user" by "./" in front.
std::string name_to_search(std::string_view text, std::string_view home);

/// A name that the search found for name_to_search(`text`, `home`), as
/// typed: "~/" or nothing in front again where the search put the folder
/// or "./" there.
std::string name_as_typed(std::string_view found, std::string_view text, std::string_view home);

}  // namespace tabfunc::platform
