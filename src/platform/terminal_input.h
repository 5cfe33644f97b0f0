#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace tabfunc::platform {

/// Standard input at a terminal, a line at a time as the person enters it.
/// Where the build has libedit and standard error is the terminal too, the
/// line is edited there (arrows, Home/End, Ctrl-A/E/W/U, Ctrl-R, history
/// kept across runs, Tab completing file names); otherwise it is read as the
/// terminal's own line discipline gives it.
class terminal_input : public std::streambuf {
 public:
  /// Whether the lines read from now on are for a file name: then Tab
  /// completes one, and Up recalls the names typed before the choices.
  /// Otherwise (the menu's choice) Tab completes only where the options'
  /// rule says a name is due.
  virtual void expect_file_name(bool name) = 0;

  /// Shows `text` in front of the next line read, once; a prompt already
  /// shown is not shown again.
  virtual void prompt(const std::string& text) = 0;

  /// Whether the last read ended because Ctrl-C was pressed: the stream
  /// then gives an end of input, once, and what was typed on the line is
  /// dropped. Where no file name was due (the menu), a second Ctrl-C in a
  /// row on an empty line ends the program as the interrupt does. Cleared
  /// by this call. Ctrl-D on an empty line is the end of the input: the
  /// stream stays at its end from then on.
  virtual bool take_interrupt() = 0;

  /// A note on the history file that could not be read or written, once in
  /// a run; nullopt otherwise. A history that fails is no longer kept.
  virtual std::optional<std::string> take_note() = 0;
};

/// Whether a file name is due after `before`, the typed line up to the name
/// being completed: the grammar of the lines read, which their reader knows.
using name_due_rule = std::function<bool(std::string_view before)>;

/// How the terminal is read.
struct terminal_options {
  /// Whether standard error is the terminal too: then lines are edited
  /// where the build has libedit.
  bool edit = false;
  /// Where Tab completes a file name, besides the lines read while
  /// expect_file_name is set; empty: nowhere else.
  name_due_rule name_due_after = {};
  /// The folder that "~/" in front of a name being completed stands for.
  std::string home = {};
  /// Called on Ctrl-L: clears the screen and shows what the lines are read
  /// for, below which the line being edited shows again. Empty: Ctrl-L
  /// clears the screen alone.
  std::function<void()> redraw = {};
};

/// Standard input, which must be a terminal, read through a terminal_input
/// as `options` say. The history file is TABFUNC_HISTORY where that is
/// set (set empty: none is kept), else ~/.tabfunc_history; it holds the last
/// 1,000 lines, and only lines typed at a terminal reach it; it is used only
/// where it is a regular file or does not exist yet. A name that Tab
/// completes is quoted ('"', or '\'' where it holds a '"') where it holds a
/// blank.
std::unique_ptr<terminal_input> open_terminal_input(terminal_options options);

}  // namespace tabfunc::platform
