#include "platform/file_replacement.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/file_replacement_system.h"

namespace tabfunc::platform {

namespace {

using namespace replacement;

// The prefix of every temporary name; with six more characters it is far
// below the shortest limit a file system puts on a name.
constexpr const char* temp_prefix = ".tabfunc-";

// Failures of a new entry in the folder, or of a rename in it, after which
// the name may still be writable as it stands: a folder that is not
// writable, or is sticky and the file someone else's.
bool refused_by_folder(int err) { return err == EACCES || err == EPERM || err == EROFS; }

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

// What a name stands for, as far as replacing it goes.
struct target {
  int error = 0;             // why it cannot be replaced nor written
  bool replaceable = false;  // a regular file, or a name not in use
  bool existing = false;
  std::string path;  // the file to replace: the end of the name's symbolic links
  file_status status;
};

// The end of the chain of symbolic links from `path`, a relative link read
// from the folder of the link: 0, or why the chain cannot be followed.
int follow_links(file_system& files, std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    file_status st;
    if (again_on_signal([&] { return files.status(path, false, st); }) != 0 ||
        st.type != file_status::kind::link) {
      return 0;
    }
    std::string next;
    if (const int err = again_on_signal([&] { return files.read_link(path, next); }); err != 0) {
      return err;
    }
    if (next.front() != '/') next.insert(0, path, 0, name_start(path));
    path = std::move(next);
  }
  return ELOOP;
}

target look_up(file_system& files, const std::string& name) {
  target t;
  t.path = name;
  // The system says what the name is, links and all: a device behind a link
  // is still a device, and /proc's links to pipes are followed only there.
  const int err = again_on_signal([&] { return files.status(name, true, t.status); });
  t.existing = err == 0;
  if (!t.existing && err != ENOENT) {
    t.error = err;
    return t;
  }
  if (t.existing && t.status.type != file_status::kind::regular) return t;
  if (t.existing) t.error = again_on_signal([&] { return files.may_write(name); });
  if (t.error == 0) t.error = follow_links(files, t.path);
  if (t.error != 0) return t;
  // The file at the end of the links must be the one the system found.
  file_status end;
  t.replaceable =
      !t.existing || (again_on_signal([&] { return files.status(t.path, true, end); }) == 0 &&
                      end.device == t.status.device && end.inode == t.status.inode);
  return t;
}

}  // namespace

file_replacement::file_replacement(file_system& files, const std::string& name) : files_(files) {
  const target t = look_up(files, name);
  if (t.error != 0) {
    error_ = t.error;
    return;
  }
  const std::size_t start = name_start(t.path);
  target_name_ = t.path.substr(start);
  if (!t.replaceable || target_name_.empty() || target_name_ == "." || target_name_ == "..") {
    in_place_ = true;
    return;
  }
  const std::string folder_path = t.path.substr(0, start);
  if (const int err = again_on_signal([&] { return files.open_folder(folder_path, folder_); });
      err != 0) {
    error_ = err;
    in_place_ = folder_refused_ = refused_by_folder(err);
    return;
  }
  with_signals_held([&] {
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && (err == EEXIST || err == EINTR); ++attempt) {
      temp_name_ = temp_prefix + unique_suffix();
      err = files.create_in(folder_, temp_name_, t.existing ? &t.status : nullptr, fd_);
    }
    if (err != 0) {
      fd_ = -1;
      error_ = err;
      temp_name_.clear();
      in_place_ = folder_refused_ = refused_by_folder(err);
      return;
    }
    cleanup_armed_ = arm_cleanup(folder_, temp_name_);
  });
}

file_replacement::~file_replacement() {
  if (fd_ >= 0) static_cast<void>(files_.close(fd_));
  remove_temporary();
  files_.close_folder(folder_);
}

int file_replacement::commit(bool sync) {
  if (temp_name_.empty()) return error_ != 0 ? error_ : EINVAL;
  int err = sync ? again_on_signal([&] { return files_.sync(fd_); }) : 0;
  // The descriptor is gone after its close, failed or not. A close that a
  // signal interrupts has closed it all the same.
  const int closed = files_.close(fd_);
  fd_ = -1;
  if (err == 0 && closed != EINTR) err = closed;
  bool rename_refused = false;
  if (err == 0) {
    with_signals_held([&] {
      err = again_on_signal([&] { return files_.rename_in(folder_, temp_name_, target_name_); });
      rename_failed_ = err != 0;
      rename_refused = refused_by_folder(err);
      if (err != 0) return;
      if (cleanup_armed_) disarm_cleanup();
      cleanup_armed_ = false;
      temp_name_.clear();
      replaced_ = true;
    });
  }
  if (!replaced_) {
    error_ = err;
    remove_temporary();
    in_place_ = folder_refused_ = rename_refused;
    return err;
  }
  if (sync) err = again_on_signal([&] { return files_.sync_folder(folder_); });
  // Some file systems keep no folder to sync (EINVAL): the rename is what
  // they have.
  if (err == EINVAL) err = 0;
  error_ = err;
  return err;
}

void file_replacement::remove_temporary() {
  if (temp_name_.empty()) return;
  with_signals_held([&] {
    static_cast<void>(again_on_signal([&] { return files_.remove_in(folder_, temp_name_); }));
    if (cleanup_armed_) disarm_cleanup();
    cleanup_armed_ = false;
    temp_name_.clear();
  });
}

}  // namespace tabfunc::platform
