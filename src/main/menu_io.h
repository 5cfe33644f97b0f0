#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/progress.h"
#include "number/number_format.h"
#include "platform/file_names.h"
#include "platform/terminal_input.h"

namespace tabfunc {

/// Where the menu loop talks to the world; built with designated
/// initializers, the fields after `clear_console` optional.
struct menu_io {
  std::istream& in;   ///< choices and file names
  std::ostream& out;  ///< the menu, and nothing else
  std::ostream& err;  ///< one line for every request that did nothing, or a remark
  std::function<void()> clear_console;
  /// How the numbers of a table written look.
  number_format numbers = {};
  /// Told how far the least-squares line (choice 7) has come; may be empty.
  progress_callback fit_progress = {};
  /// Whether the clearing erases what `err` shows (both go to one terminal):
  /// then the lines of every pass since the person last saw the screen are
  /// held back and shown below the menu of the pass that waits for input.
  bool hold_messages_for_menu = false;
  /// Whether a person is looking at `err` as they type: then a choice or a
  /// file name that was not typed ahead is asked for there (a name again
  /// after an empty line), and every request that succeeded is confirmed in
  /// one line.
  bool ask_and_confirm = false;
  /// Whether the choices come from a terminal. Where they do not (a script),
  /// a run in which any request was refused ends with status 1.
  bool input_is_terminal = false;
  /// Set when the person asks to stop the running request (Ctrl-C); null
  /// where nothing can ask.
  stop_request stop = nullptr;
  /// Called with true as a request starts (loading, computing, writing) and
  /// with false when it is over; may be empty.
  std::function<void(bool running)> on_request = {};
  /// Called as each pass's outcome has been told, with whether it was a
  /// cancel: the interrupt that cancelled it is spent then, and one that
  /// came after its last look at `stop` is not lost. May be empty.
  std::function<void(bool cancelled)> on_told = {};
  /// Lines to tell at the start of the run, such as a setting not used.
  std::vector<std::string> notes_at_start = {};
  /// The threads every request may use, resolved once at start-up; 0 for
  /// every processor.
  unsigned threads = 0;
  /// The terminal that `in` reads, where it is one: told when a file name
  /// is due and shown its prompt; it says when Ctrl-C cancelled the name.
  platform::terminal_input* terminal = nullptr;
  /// Longer file names are refused as too long, read without being held.
  std::size_t longest_name = platform::longest_file_name();
  /// The folder that "~/" at the start of a file name stands for (HOME,
  /// read once at start-up); empty: "~" is a byte of the name.
  std::string home = {};
};

}  // namespace tabfunc
