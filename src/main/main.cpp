#include <iostream>

#include "main/menu.h"
#include "platform/console.h"
#include "platform/floating_point.h"
#include "platform/number_format.h"

int main() {
  platform::setup_floating_point();
  const bool terminal = platform::stdout_is_terminal();
  return run_menu({std::cin, std::cout, std::cerr,
                   [terminal] { platform::clear_console(std::cout, terminal); },
                   platform::number_format_from_environment()});
}
