#include "platform/file_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/file_replacement_system.h"
#include "platform/last_error.h"

namespace tabfunc::platform {

namespace {

using namespace replacement;

// Failures of a new entry in the folder, or of a rename in it, after which
// the name may still be writable as it stands: a folder that is not writable
// (or is sticky and the file someone else's), and a path that has no room
// for the temporary file's longer name.
bool refused_by_folder(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// Six letters and digits for a temporary name. They only make a clash
// unlikely: the file is created exclusively, and a name that is taken is
// tried again with the next six.
std::string unique_suffix() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (process_id() << 32);
  // splitmix64: each call returns the next value of a well-mixed 64-bit sequence.
  state += 0x9e3779b97f4a7c15U;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
  z ^= z >> 31;
  static constexpr char symbols[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (char& c : s) {
    c = symbols[z % 62];
    z /= 62;
  }
  return s;
}

}  // namespace

file_replacement::file_replacement(const std::string& name) {
  const target_info target = look_up(name);
  target_ = target.path;
  const std::size_t start = name_start(target_);
  const std::string base = target_.substr(start);
  if (target.write_refusal != 0) {
    // Refused as opening the file for writing would refuse it.
    error_ = target.write_refusal;
    return;
  }
  if (!target.replaceable || base.empty() || base == "." || base == "..") {
    in_place_ = true;
    return;
  }
  // The name is cut so that the temporary one stays within the 255 bytes
  // that a name may have.
  const std::string prefix = target_.substr(0, start) + "." + base.substr(0, 200) + ".tabfunc-";

  int fd = -1;
  with_signals_held([&] {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp_path_ = prefix + unique_suffix();
      fd = open_exclusive(temp_path_, target.existing);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      error_ = last_error();
      temp_path_.clear();
      in_place_ = refused_by_folder(error_);
      return;
    }
    cleanup_armed_ = arm_cleanup(temp_path_);
  });
  if (fd < 0) return;
  if (!keep_owner_and_bits(fd, target)) {
    // A file system that keeps no such bits: written in place, the file
    // keeps what it has.
    close_descriptor(fd);
    remove_temporary();
    in_place_ = true;
    return;
  }
  file_ = open_stream(fd);
  if (file_ == nullptr) {
    error_ = last_error();
    close_descriptor(fd);
    remove_temporary();
  }
}

file_replacement::~file_replacement() {
  static_cast<void>(close());
  remove_temporary();
}

int file_replacement::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed) return 0;
  error_ = last_error();
  return error_;
}

int file_replacement::commit() {
  if (temp_path_.empty()) return error_ != 0 ? error_ : EINVAL;
  bool renamed = false;
  with_signals_held([&] {
    const int err = rename_over(temp_path_, target_);
    if (err != 0) {
      error_ = err;
      return;
    }
    if (cleanup_armed_) disarm_cleanup();
    cleanup_armed_ = false;
    temp_path_.clear();
    renamed = true;
  });
  if (renamed) return 0;
  remove_temporary();
  in_place_ = refused_by_folder(error_);
  return error_;
}

void file_replacement::remove_temporary() {
  if (temp_path_.empty()) return;
  with_signals_held([&] {
    remove_file(temp_path_);
    if (cleanup_armed_) disarm_cleanup();
    cleanup_armed_ = false;
    temp_path_.clear();
  });
}

}  // namespace tabfunc::platform
