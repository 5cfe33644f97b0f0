/*
 * Reads the environment into one settings value and words the remarks on a thread setting that
 * could not be followed. The remarks are built from that value alone, so setting_notes does not
 * read the environment again.
 */
#include "main/settings.h"

#include <cstdlib>
#include <string_view>

#include "core/text.h"

namespace tabfunc {

run_settings settings_from_environment() {
  const char* const sync = std::getenv("TABFUNC_SYNC");
  // Syncing is turned off by exactly "0"; an unset variable or another text such as "00" leaves it
  // on.
  return {tabfunc::number_format_for_setting(std::getenv("PRINTF_EXPONENT_DIGITS")),
          platform::thread_setting_from_environment(), platform::home_folder(),
          sync == nullptr || std::string_view(sync) != "0"};
}

namespace {

std::string counted(unsigned n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

std::string threads_used(unsigned n) {
  return counted(n, "thread", "threads") + (n == 1 ? " is" : " are") + " used";
}

}  // namespace

std::vector<std::string> setting_notes(const run_settings& settings) {
  std::vector<std::string> notes;
  const platform::thread_setting& threads = settings.threads;
  if (const auto& unusable = threads.unusable) {
    notes.push_back("TABFUNC_THREADS=" + quoted(unusable->value) +
                    " is not a whole number from 1 up: " + threads_used(unusable->used));
  }
  if (const auto& above = threads.above_processors) {
    // The text given is quoted beside the count really used: 64 on 8 processors ends in "more than
    // the 8 processors the program may use: 8 threads are used".
    notes.push_back("TABFUNC_THREADS=" + quoted(*above) + " is " +
                    (threads.beyond_range ? "beyond the range of a count, " : "") +
                    "more than the " + counted(threads.threads, "processor", "processors") +
                    " the program may use: " + threads_used(threads.threads));
  }
  return notes;
}

}  // namespace tabfunc
