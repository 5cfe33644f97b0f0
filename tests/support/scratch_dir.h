#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

/// A fresh temporary folder for one test, removed when the test ends, even
/// after a failed assertion.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the folder, as a string for the file functions.
  std::string file(std::string_view name) const;
  /// Writes `content` to `name` inside the folder, as it stands.
  void put(std::string_view name, std::string_view content) const;
  /// The content of `name` inside the folder.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;

 private:
  std::filesystem::path path_;
};
