/*
 * Turns the TABFUNC_THREADS setting into a thread count held within the processors, and separately
 * limits a requested count to the parts there are.
 */
#include "platform/threads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace tabfunc::platform {

namespace {

// The setting as a count: nullopt unless it is wholly a whole number from 1
// up; a number beyond the range of unsigned as its largest value.
std::optional<unsigned> thread_cap(const char* setting, bool& beyond_range) {
  unsigned value = 0;
  const char* end = setting + std::strlen(setting);
  const auto [ptr, ec] = std::from_chars(setting, end, value);
  // from_chars moves ptr past every digit even on overflow, so a huge number followed by a letter
  // is still no count.
  beyond_range = ec == std::errc::result_out_of_range && ptr == end;
  if (beyond_range) return std::numeric_limits<unsigned>::max();
  if (ec != std::errc() || ptr != end || value < 1) return std::nullopt;
  return value;
}

}  // namespace

thread_setting thread_setting_for(const char* value, unsigned processors) {
  thread_setting setting;
  setting.threads = std::max(processors, 1U);
  if (value == nullptr) return setting;
  if (const std::optional<unsigned> cap = thread_cap(value, setting.beyond_range)) {
    // With 8 processors, "12" is noted here and gives 8 threads; "3" gives 3.
    if (*cap > setting.threads) setting.above_processors = value;
    setting.threads = std::min(setting.threads, *cap);
  } else {
    setting.unusable = unusable_thread_setting{value, setting.threads};
  }
  return setting;
}

thread_setting thread_setting_from_environment() {
  return thread_setting_for(std::getenv("TABFUNC_THREADS"), usable_processors());
}

unsigned resolve_threads(unsigned requested, std::size_t parts) {
  const unsigned threads = requested != 0 ? requested : usable_processors();
  // Compared as size_t, so a huge part count is not cut short first: 8 requested for 3 parts gives
  // 3, for 0 parts 1.
  return static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, threads));
}

}  // namespace tabfunc::platform
