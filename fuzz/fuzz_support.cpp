#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdlib>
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
  // In memory where the system keeps a folder for that and TMPDIR names no
  // other: a file written and read for every input then costs no disk.
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path root = std::getenv("TMPDIR") == nullptr && is_directory(shm, ec)
                                         ? shm
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (root / "tabfunc-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fuzz_fail("mkdtemp", __FILE__, __LINE__);
  scratch_folder = pattern;
  std::atexit(remove_scratch_folder);
  return pattern;
}
