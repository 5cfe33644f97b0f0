#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "core/result.h"
#include "main/menu_choices.h"
#include "platform/terminal_input.h"

namespace tabfunc {

/// A word read at the menu.
struct choice_read {
  bool end = false;              ///< the input ended before a word
  choice picked = choice::none;  ///< what the word chose
  std::string text;              ///< its beginning as typed, for a message
};

/// A file name as typed, without the quotes around it: its first bytes, as
/// many as a name may have and one more, and how many it had.
struct typed_name {
  std::string text;
  std::uint64_t bytes = 0;
  /// The quote that the name opened with ('"' or '\''), or 0.
  char quote = 0;
  /// Whether its line or the input ended before the closing quote.
  bool unclosed = false;
};

/// `name` as a message quotes it: brief(), and "" for an empty name.
std::string shown_name(const typed_name& name);

/// The words of the dialogue, read from its input: choices, and the file
/// names after them. What a message may quote of a word is kept, the rest
/// read and dropped, so that a word of megabytes costs no more memory than a
/// short one.
class menu_input {
 public:
  struct options {
    /// The terminal that the input is, where it is one: told when a file
    /// name is due and shown its prompt.
    platform::terminal_input* terminal = nullptr;
    /// Where a prompt goes when there is no terminal to show it.
    std::ostream* prompts = nullptr;
    /// Whether a name not typed ahead is asked for.
    bool ask = false;
    /// Longer names are refused as too long, read without being held.
    std::size_t longest_name = 0;
    /// The folder that "~/" at the start of a name stands for; empty: "~"
    /// is a name's own byte.
    std::string home;
  };

  menu_input(std::streambuf& in, options opts) : in_(in), opts_(std::move(opts)) {}

  /// The next word at the menu, asked for with `prompt` where the options
  /// say so and none is typed ahead. The first of the run may follow a UTF-8
  /// byte order mark, as an editor may save a dialogue file; bytes that
  /// began like one begin a word that is no choice.
  choice_read next_choice(const std::string& prompt);

  /// Whether more input is there already, typed ahead or piped, without
  /// waiting for it; blanks and line ends on the way are read.
  bool typed_ahead();

  /// The file name after a choice, asked for with `prompt` (again after
  /// each empty line) where the options say so: refused where the input
  /// ends first, cancelled by Ctrl-C at the terminal. A name is a word, or
  /// any bytes between two quotes of one kind ('"' or '\'') on one line,
  /// blanks among them; a quote inside a word and a backslash are bytes of
  /// the name.
  result<typed_name> name(const std::string& prompt);

  /// Why the system cannot take `name`, or why it is no name (a quote
  /// never closed, no byte); nullopt where it can.
  std::optional<std::string> name_problem(const typed_name& name) const;

  /// The name of the file that `name` names: "~/" at its start is the home
  /// folder ("~user" is not expanded).
  std::string path_of(const typed_name& name) const;

 private:
  result<typed_name> read_name(const std::string& prompt);
  void ask(const std::string& prompt);

  std::streambuf& in_;
  options opts_;
  bool first_ = true;
};

}  // namespace tabfunc
