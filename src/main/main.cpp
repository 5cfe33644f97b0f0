#include <cstdint>
#include <iostream>

#include "main/menu.h"
#include "platform/console.h"
#include "platform/floating_point.h"
#include "platform/number_format.h"
#include "platform/progress_line.h"

int main() {
  platform::setup_floating_point();
  const bool terminal = platform::stdout_is_terminal();
  platform::progress_line fit_line(std::cerr, platform::stderr_is_terminal(), "least-squares line");
  return run_menu(
      {std::cin, std::cout, std::cerr, [terminal] { platform::clear_console(std::cout, terminal); },
       platform::number_format_from_environment(),
       [&fit_line](std::uint64_t done, std::uint64_t total) { fit_line.update(done, total); }});
}
