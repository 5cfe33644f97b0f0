/*
 * Turns the command line and the environment into one call of run_menu. Arguments are settled
 * first, and a bad one, --help or --version ends the run before the process is set up. Then the
 * floating-point, stream and interrupt set-up is done, the terminal questions are asked, and the
 * objects the dialogue borrows (line reader, progress line, file layer) are made as locals.
 * run_menu gets references and callbacks into them, so they have to outlive the call. Its result
 * is the exit status.
 */
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "main/menu.h"
#include "main/menu_choices.h"
#include "main/progress_line.h"
#include "main/settings.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/floating_point.h"
#include "platform/interrupt.h"
#include "platform/terminal_input.h"
#include "platform/thread_memory.h"

namespace tabfunc {

namespace {

// The menu rows and exit statuses are restated here by hand, unlike the help at the menu, which is
// built from menu_entries: a changed choice or status has to be changed in this text too.
constexpr std::string_view usage =
    "usage: tabfunc [-q | --quiet] [-h | --help] [--version]\n"
    "\n"
    "Arithmetic on tabulated functions, driven by a menu on standard input:\n"
    "  1, 2     load the first or the second table from the file named next\n"
    "  3, 4, 5  first + second, first - second, first * second over their common\n"
    "           range, written to the file named next\n"
    "  6        the last sum interpolated onto a grid of step 0.5, written likewise\n"
    "  7        the least-squares line of the last sum, written likewise\n"
    "  8        end\n"
    "\n"
    "A table file read holds a count, then that many pairs x y; a file written\n"
    "holds one line \"x y\" per point, numbers as %g with exponents of at least\n"
    "three digits (two when PRINTF_EXPONENT_DIGITS starts with 0, 1 or 2).\n"
    "Standard output shows the menus and nothing else. Refused requests, and\n"
    "notes on what a file cannot show, are told on standard error, one line each.\n"
    "A choice is a whole word: '3.5' or '3abc' is no choice; '?' or 'help' tells\n"
    "what each entry does and which tables are loaded. A file name is a word, or\n"
    "any bytes between two quotes of one kind (\"my sum.txt\", 'my sum.txt');\n"
    "~/ at its start is the home folder (HOME).\n"
    "At a terminal, a file name is asked for and every request that succeeded is\n"
    "confirmed there too; Ctrl-C cancels a running request or the one whose file\n"
    "name is asked for; at the menu it drops the line typed, and a second one in\n"
    "a row ends the program. Ctrl-D on an empty line ends the input. The line is\n"
    "edited there (arrows, Ctrl-R, Tab completing file names, Ctrl-L showing the\n"
    "menu again) and kept in the history file ~/.tabfunc_history, or the file\n"
    "TABFUNC_HISTORY names (set empty: none). Piped, Ctrl-C (SIGINT) cancels a\n"
    "running request and ends the run between requests.\n"
    "\n"
    "  -q, --quiet  at a terminal too, no prompt, no question for a file name and\n"
    "               no confirmation: the bare menu, refusals and notes\n"
    "\n"
    "TABFUNC_THREADS caps the threads that every request uses (a whole number\n"
    "from 1 up; by default every processor the program may use, and no more).\n"
    "\n"
    "Exit status: 0 at choice 8 or the end of the input; 1 when standard output\n"
    "cannot be written, or when standard input is not a terminal and a request\n"
    "was refused or cancelled; 2 for a bad argument; 130 (ended by SIGINT) where\n"
    "Ctrl-C ended the program.\n";

// Prints `text` on standard output; the exit status of a run that only does so.
int print(std::string_view text) {
  // The flush makes a failing write show up now, so that the test of the stream below sees it;
  // unflushed, the text could be lost at exit with status 0.
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "tabfunc: standard output cannot be written\n";
  return 1;
}

struct arguments {
  bool help = false;
  bool version = false;
  bool quiet = false;
  std::optional<std::string_view> bad;  // the first argument not understood
};

arguments read_arguments(int argc, char** argv) {
  arguments args;
  // Stops at the first argument not understood, which is the one the message quotes. Flags may
  // come in any order and repeat.
  for (int i = 1; i < argc && !args.bad; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg == "-q" || arg == "--quiet") {
      args.quiet = true;
    } else {
      args.bad = arg;
    }
  }
  return args;
}

// The whole program, from the arguments to the exit status.
int run_program(int argc, char** argv) {
  const arguments args = read_arguments(argc, argv);
  // Tested before help and version, so "--help -x" prints no usage and ends with 2.
  if (args.bad) {
    std::cerr << "tabfunc: unknown argument '" << brief(*args.bad) << "'\n"
              << "Try 'tabfunc --help'.\n";
    return 2;
  }
  if (args.help) return print(usage);
  // TABFUNC_VERSION has to be a string literal: it is joined to its neighbours at compile time.
  if (args.version) return print("tabfunc " TABFUNC_VERSION "\n");

  // Past this point the run shows the menu. The branches that print have returned, so
  // sync_with_stdio(false) below still comes before this function's first output, as the standard
  // library asks.
  platform::bound_memory_per_thread();
  platform::setup_floating_point();
  platform::refuse_failed_writes();
  // The standard streams on buffers of their own, which know what input is
  // waiting (typed ahead) and write on after a signal interrupts them.
  std::ios::sync_with_stdio(false);
  // Each stream is asked on its own, since each may be redirected. With "tabfunc < dialogue.txt"
  // in a terminal, in_terminal is false and the other two true: the console may still be cleared,
  // but at_terminal is false and no name is asked for.
  const bool in_terminal = platform::stdin_is_terminal();
  const bool out_terminal = platform::stdout_is_terminal();
  const bool err_terminal = platform::stderr_is_terminal();
  const bool clears = out_terminal && platform::terminal_can_clear();
  const bool at_terminal = in_terminal && out_terminal && err_terminal;
  // Piped, an interrupt between requests ends the run; at a terminal the
  // reader of the line acts on it.
  platform::catch_interrupts(!in_terminal);
  // Read once, here: every request is given the settings.
  const run_settings settings = settings_from_environment();
  const auto clear = [clears] { platform::clear_console(std::cout, clears); };
  // A terminal is read a line at a time, edited where standard error shows
  // the line; other input is read as it comes. Ctrl-L shows the menu again.
  const std::unique_ptr<platform::terminal_input> terminal =
      in_terminal ? platform::open_terminal_input({.edit = err_terminal,
                                                   .name_due_after = name_due_after,
                                                   .home = settings.home,
                                                   .redraw =
                                                       [clear] {
                                                         clear();
                                                         show_menu(std::cout);
                                                       }})
                  : nullptr;
  // Without a terminal this stream has a null buffer and so starts in a failed state; it is then
  // never read, because .in picks std::cin.
  std::istream terminal_stream(terminal.get());
  progress_line fit_line(std::cerr, err_terminal, "least-squares line");
  // A named object, so that it lives until run_menu has returned.
  const platform::use_file_layer files({.sync = settings.sync});
  return run_menu({
      .in = terminal ? terminal_stream : std::cin,
      .out = std::cout,
      .err = std::cerr,
      .clear_console = clear,
      .numbers = settings.numbers,
      .fit_progress = [&fit_line](std::uint64_t done,
                                  std::uint64_t total) { fit_line.update(done, total); },
      // Both streams on the terminal that the clearing wipes: messages
      // wait for the next menu.
      .hold_messages_for_menu = clears && err_terminal,
      .ask_and_confirm = at_terminal && !args.quiet,
      .input_is_terminal = in_terminal,
      .stop = &platform::interrupt_flag(),
      .on_request =
          [&fit_line](bool running) {
            // Only the start is marked here; the matching end_interruptible is in on_told, once
            // the outcome is known.
            if (running) {
              platform::begin_interruptible();
            } else {
              fit_line.end();
            }
          },
      .on_told =
          [](bool cancelled) {
            if (cancelled) platform::interrupt_taken();
            // menu::tell calls this after handing the outcome's line to the message board, and
            // also for a request that ran out of memory, so the interruptible stretch is closed on
            // that path too.
            platform::end_interruptible();
          },
      .notes_at_start = setting_notes(settings),
      .threads = settings.threads.threads,
      .terminal = terminal.get(),
      .home = settings.home,
  });
}

}  // namespace

}  // namespace tabfunc

int main(int argc, char** argv) { return tabfunc::run_program(argc, argv); }
