#include <cstdint>
#include <iostream>
#include <string_view>

#include "func/text.h"
#include "main/menu.h"
#include "platform/console.h"
#include "platform/floating_point.h"
#include "platform/number_format.h"
#include "platform/progress_line.h"

namespace {

constexpr std::string_view usage =
    "usage: tabfunc [--help | --version]\n"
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
    "Refused requests are told on standard error, one line each.\n"
    "\n"
    "Exit status: 0 at choice 8 or the end of the input; 1 when standard output\n"
    "cannot be written; 2 for an unknown argument.\n";

// Prints `text` on standard output; the exit status of a run that only does so.
int print(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "tabfunc: standard output cannot be written\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") return print(usage);
    if (argc == 2 && arg == "--version") return print("tabfunc " TABFUNC_VERSION "\n");
    std::cerr << "tabfunc: unknown argument '" << tabfunc::brief(arg) << "'\n" << usage;
    return 2;
  }
  platform::setup_floating_point();
  const bool terminal = platform::stdout_is_terminal();
  platform::progress_line fit_line(std::cerr, platform::stderr_is_terminal(), "least-squares line");
  // Both streams on the terminal that the clearing wipes: messages wait for
  // the next menu.
  return run_menu(
      {std::cin, std::cout, std::cerr, [terminal] { platform::clear_console(std::cout, terminal); },
       platform::number_format_from_environment(),
       [&fit_line](std::uint64_t done, std::uint64_t total) { fit_line.update(done, total); },
       terminal && platform::stderr_is_terminal()});
}
