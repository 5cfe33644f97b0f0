/*
 * Gives a test a fresh temporary folder that is deleted with the object, and reads and writes
 * files in it byte for byte.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

scratch_dir::scratch_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabfunc-test-XXXXXX").string();
  // mkdtemp writes the name it made over the X's in pattern itself.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  // With an error code, remove_all reports failure there instead of throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::file(std::string_view name) const { return (path_ / name).string(); }

void scratch_dir::put(std::string_view name, std::string_view content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

// A missing or empty file gives an empty string.
std::string scratch_dir::get(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool scratch_dir::has(std::string_view name) const { return std::filesystem::exists(path_ / name); }
