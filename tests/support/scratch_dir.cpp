#include "scratch_dir.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

scratch_dir::scratch_dir() {
  // A random name, used only when create_directory made the folder just now,
  // so that no two tests, in one test program or in parallel ones, share one.
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tabfunc-test-%016llx",
                  static_cast<unsigned long long>(random()));
    path_ = temp / name;
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no fresh scratch folder could be made in " + temp.string());
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::file(std::string_view name) const { return (path_ / name).string(); }

void scratch_dir::put(std::string_view name, std::string_view content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

std::string scratch_dir::get(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool scratch_dir::has(std::string_view name) const { return std::filesystem::exists(path_ / name); }
