#pragma once

#include <string>
#include <vector>

#include "number/number_format.h"
#include "platform/file_names.h"
#include "platform/threads.h"

namespace tabfunc {

/// What the environment sets for a run, read once at start-up and passed
/// down: the number format of written tables (PRINTF_EXPONENT_DIGITS, see
/// number_format_for_setting) and the threads of every request
/// (TABFUNC_THREADS), and the home folder that "~/" in a file name stands
/// for (HOME; USERPROFILE on Windows), and whether a result is synced to
/// the disk before it is confirmed (TABFUNC_SYNC=0: not).
struct run_settings {
  tabfunc::number_format numbers;
  platform::thread_setting threads;
  std::string home;
  bool sync = true;
};

/// The settings as the environment gives them now.
run_settings settings_from_environment();

/// The lines to tell at the start of a run about settings that are not used
/// as they were given.
std::vector<std::string> setting_notes(const run_settings& settings);

}  // namespace tabfunc
