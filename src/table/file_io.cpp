#include "table/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/write_behind.h"

namespace tabfunc {

namespace {

using platform::again_on_signal;
using platform::file_status;
using platform::file_system;
using platform::write_behind;

std::string reason(int err) { return std::strerror(err); }

// A folder given as a file name is refused before it is opened, with one
// reason on every platform: opening or reading one fails as "Is a directory"
// on Linux and as "Permission denied" on Windows.
constexpr const char* folder_refusal = "is a folder";

// What a regular file written in place holds once its writing stopped
// half-way: never the old table.
constexpr const char* cut_short = "was cut short: it holds part of the new table";

bool is_folder(file_system& files, const std::string& name) {
  file_status st;
  return files.status(name, true, st) == 0 && st.type == file_status::kind::folder;
}

std::string not_wholly_written(int err) { return "cannot be wholly written: " + reason(err); }

// Writes all of `pieces` to `fd`, and keeps `behind`, where given, behind
// the writing: 0, or the errno value of the failure.
int write_all(file_system& files, int fd, std::span<const std::string_view> pieces,
              std::uint64_t& offset, write_behind* behind, stop_request stop) {
  std::vector<std::string_view> left(pieces.begin(), pieces.end());
  std::size_t first = 0;
  for (;;) {
    while (first < left.size() && left[first].empty()) ++first;
    if (first == left.size()) return 0;
    std::size_t wrote = 0;
    const int err = again_on_signal(
        [&] { return files.write(fd, std::span(left).subspan(first), wrote); }, stop);
    if (err != 0) return err;
    // A write that takes nothing of a text that is left would never end.
    if (wrote == 0) return EIO;
    offset += wrote;
    if (behind != nullptr) {
      if (const int failed = behind->advance(offset); failed != 0) return failed;
    }
    while (wrote > 0) {
      const std::size_t n = std::min(wrote, left[first].size());
      left[first].remove_prefix(n);
      wrote -= n;
      if (left[first].empty()) ++first;
    }
  }
}

// Hands the pieces of `fill` to `fd` until a write fails, with its write-back
// kept behind where `synced` (on a thread beside where `beside`): 0, or the
// errno value of that failure.
int put_pieces(const platform::file_layer& layer, int fd,
               const std::function<void(const text_gather_sink&)>& fill, bool synced, bool beside,
               stop_request stop) {
  int err = 0;
  std::uint64_t offset = 0;
  write_behind behind(*layer.files, fd, layer.write_back, beside);
  fill([&](std::span<const std::string_view> pieces) {
    if (err == 0) {
      err = write_all(*layer.files, fd, pieces, offset, synced ? &behind : nullptr, stop);
    }
    return err == 0;
  });
  const int behind_err = behind.finish();
  return err != 0 ? err : behind_err;
}

// Creates or empties the file `name` and writes it as it stands; a regular
// file (one whose folder refused a new file) is synced where the layer asks.
result<file_written> write_in_place(const platform::file_layer& layer, const std::string& name,
                                    const std::function<void(const text_gather_sink&)>& fill,
                                    stop_request stop, bool beside, bool regular) {
  file_system& files = *layer.files;
  const bool sync = layer.sync && regular;
  int fd = -1;
  // Opening a FIFO waits for a reader; a signal interrupts the wait.
  const int opened = again_on_signal([&] { return files.open_in_place(name, fd); }, stop);
  if (opened == EINTR) return cancelled();
  if (opened != 0) return refused("cannot be created: " + reason(opened));
  int err = put_pieces(layer, fd, fill, sync, beside, stop);
  if (err == 0 && sync) err = again_on_signal([&] { return files.sync(fd); }, stop);
  const int closed = files.close(fd);
  if (err == 0 && closed != EINTR) err = closed;
  if (stop_requested(stop)) {
    if (regular) return refusal{cut_short, refusal_kind::cancelled};
    return cancelled();
  }
  if (err != 0) {
    return refused(not_wholly_written(err) + (regular ? "; it " + std::string(cut_short) : ""));
  }
  return file_written{.in_place_for_folder = regular};
}

}  // namespace

result<input_file> input_file::open(const std::string& name, stop_request stop) {
  file_system& files = *platform::current_file_layer().files;
  if (is_folder(files, name)) return refused(folder_refusal);
  int fd = -1;
  const int err = again_on_signal([&] { return files.open_read(name, fd); }, stop);
  if (err == EINTR) return cancelled();
  if (err != 0) return refused("cannot be opened: " + reason(err));
  file_status st;
  const bool sized = files.status_of(fd, st) == 0 && st.type == file_status::kind::regular;
  return input_file(&files, fd, stop, sized ? st.size : 0);
}

input_file::input_file(input_file&& other) noexcept
    : files_(other.files_),
      fd_(std::exchange(other.fd_, -1)),
      stop_(other.stop_),
      size_hint_(other.size_hint_) {}

input_file& input_file::operator=(input_file&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) static_cast<void>(files_->close(fd_));
    files_ = other.files_;
    fd_ = std::exchange(other.fd_, -1);
    stop_ = other.stop_;
    size_hint_ = other.size_hint_;
  }
  return *this;
}

// What was read is all there is to it: a failed close loses nothing.
input_file::~input_file() {
  if (fd_ >= 0) static_cast<void>(files_->close(fd_));
}

result<std::size_t> input_file::read(std::span<char> buffer) {
  std::size_t got = 0;
  const int err = again_on_signal([&] { return files_->read(fd_, buffer, got); }, stop_);
  if (err == EINTR) return cancelled();
  if (err != 0) return refused("cannot be read: " + reason(err));
  return got;
}

result<file_written> write_file(const std::string& name,
                                const std::function<void(const text_gather_sink&)>& fill,
                                stop_request stop, bool write_back_beside) {
  const platform::file_layer layer = platform::current_file_layer();
  file_system& files = *layer.files;
  if (is_folder(files, name)) return refused(folder_refusal);
  if (stop_requested(stop)) return cancelled();
  platform::file_replacement temp(files, name);
  if (temp.in_place()) {
    return write_in_place(layer, name, fill, stop, write_back_beside, temp.folder_refused());
  }
  if (temp.fd() < 0) return refused("cannot be created: " + reason(temp.error()));
  const int err = put_pieces(layer, temp.fd(), fill, layer.sync, write_back_beside, stop);
  // The temporary file goes with `temp`: the named file is as it was.
  if (stop_requested(stop)) return cancelled();
  if (err != 0) return refused(not_wholly_written(err));
  const int committed = temp.commit(layer.sync);
  if (committed == 0) return file_written{};
  if (temp.replaced()) {
    return refused("is written, but its folder cannot be synced: " + reason(committed));
  }
  // A folder that lets the file be written but not replaced (a sticky
  // folder, the file someone else's) has it written in place after all.
  if (temp.in_place()) return write_in_place(layer, name, fill, stop, write_back_beside, true);
  if (temp.rename_failed()) return refused("cannot be replaced: " + reason(committed));
  return refused(not_wholly_written(committed));
}

}  // namespace tabfunc
