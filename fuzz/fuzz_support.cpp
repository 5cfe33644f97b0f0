/*
 * Makes a temporary folder and keeps its path in a global, since the exit handler that deletes it
 * takes no arguments.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path scratch_folder;

void remove_scratch_folder() {
  // With ec, a failed removal does not throw, which would terminate the process during exit.
  std::error_code ec;
  std::filesystem::remove_all(scratch_folder, ec);
}

}  // namespace

std::string make_scratch_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabfunc-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) fuzz_fail("mkdtemp", __FILE__, __LINE__);
  scratch_folder = pattern;
  std::atexit(remove_scratch_folder);
  return pattern;
}
