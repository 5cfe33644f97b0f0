/*
 * Turns typed words into choices, and menu rows into output. choice_of and takes_name go by
 * menu_entries, and name_due_after asks both of them, so the line editor and the menu agree on
 * what a choice is.
 */
#include "main/menu_choices.h"

#include <algorithm>

#include "core/text.h"

namespace tabfunc {

choice choice_of(std::string_view word, std::uint64_t bytes) {
  if (bytes != word.size()) return choice::none;
  if (word == "?" || word == "help") return choice::help;
  const bool negative = strip_sign(word);
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
    return choice::none;
  }
  // Leading zeros go, the last one too: "+007" becomes "7", while "000" becomes empty and is
  // refused by the size test.
  const std::size_t lead = std::min(word.find_first_not_of('0'), word.size());
  word.remove_prefix(lead);
  if (negative || word.size() != 1) return choice::none;
  const int value = word.front() - '0';
  for (const menu_entry& entry : menu_entries) {
    if (number_of(entry.number) == value) return entry.number;
  }
  return choice::none;
}

bool show_menu(std::ostream& out) {
  for (const menu_entry& entry : menu_entries) out << entry.line << '\n' << std::flush;
  return static_cast<bool>(out);
}

bool takes_name(choice c) {
  return std::any_of(menu_entries.begin(), menu_entries.end(), [c](const menu_entry& entry) {
    return entry.number == c && entry.takes_name;
  });
}

bool name_due_after(std::string_view before) {
  const std::size_t start = std::min(before.find_first_not_of(" \t"), before.size());
  before.remove_prefix(start);
  const std::size_t end = std::min(before.find_first_of(" \t"), before.size());
  const std::string_view word = before.substr(0, end);
  const std::string_view rest = before.substr(end);
  // At least one blank has to follow the choice, since "3" may still become "35"; "3 a " is
  // already past its name.
  return !rest.empty() && rest.find_first_not_of(" \t") == std::string_view::npos &&
         takes_name(choice_of(word, word.size()));
}

}  // namespace tabfunc
