#include "main/settings.h"

#include <cstdlib>

#include "core/text.h"

namespace tabfunc {

run_settings settings_from_environment() {
  return {tabfunc::number_format_for_setting(std::getenv("PRINTF_EXPONENT_DIGITS")),
          platform::thread_setting_from_environment()};
}

std::vector<std::string> setting_notes(const run_settings& settings) {
  std::vector<std::string> notes;
  if (const auto& threads = settings.threads.unusable) {
    notes.push_back("TABFUNC_THREADS='" + brief(threads->value) +
                    "' is not a whole number from 1 up: " + std::to_string(threads->used) +
                    (threads->used == 1 ? " thread is" : " threads are") + " used");
  }
  return notes;
}

}  // namespace tabfunc
