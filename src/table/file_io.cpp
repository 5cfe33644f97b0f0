#include "table/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/gathered_write.h"
#include "platform/last_error.h"

namespace tabfunc {

namespace {

std::string reason(int err) { return std::strerror(err); }

// A folder given as a file name is refused before it is opened, with one
// reason on every platform: opening or reading one fails as "Is a directory"
// on Linux and as "Permission denied" on Windows.
constexpr const char* folder_refusal = "is a folder";

bool is_folder(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_directory(name, ec);
}

std::string not_wholly_written(int err) { return "cannot be wholly written: " + reason(err); }

// Hands the pieces of `fill` to `f` until a write fails: 0, or the errno
// value of that failure.
int put_pieces(std::FILE* f, const std::function<void(const text_gather_sink&)>& fill) {
  int err = 0;
  fill([&](std::span<const std::string_view> pieces) {
    if (err == 0) err = platform::write_pieces(f, pieces);
    return err == 0;
  });
  return err;
}

// Creates or empties the file `name` and writes it as it stands.
result<void> write_in_place(const std::string& name,
                            const std::function<void(const text_gather_sink&)>& fill,
                            stop_request stop) {
  std::FILE* f = nullptr;
  // Opening a FIFO waits for a reader; a signal interrupts the wait.
  while ((f = std::fopen(name.c_str(), "w")) == nullptr) {
    if (errno != EINTR) return refused("cannot be created: " + reason(errno));
    if (stop_requested(stop)) return cancelled();
  }
  int err = put_pieces(f, fill);
  // Buffered data reaches the disk at close: a full disk shows up here.
  if (std::fclose(f) != 0 && err == 0) err = platform::last_error();
  if (err != 0) return refused(not_wholly_written(err));
  if (stop_requested(stop)) return cancelled();
  return {};
}

}  // namespace

result<input_file> input_file::open(const std::string& name, stop_request stop) {
  if (is_folder(name)) return refused(folder_refusal);
  for (;;) {
    errno = 0;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f != nullptr) {
      // Read straight into the caller's buffer, not through the stream's.
      std::setvbuf(f, nullptr, _IONBF, 0);
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(name, ec);
      return input_file(f, stop, ec ? 0 : size);
    }
    const int err = platform::last_error();
    if (err != EINTR) return refused("cannot be opened: " + reason(err));
    if (stop_requested(stop)) return cancelled();
  }
}

result<std::size_t> input_file::read(std::span<char> buffer) {
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), f_.get());
    if (std::ferror(f_.get()) == 0) return got;
    const int err = platform::last_error();
    // What was read counts; a lasting error shows again at the next read.
    std::clearerr(f_.get());
    if (got > 0) return got;
    if (err != EINTR) return refused("cannot be read: " + reason(err));
    if (stop_requested(stop_)) return cancelled();
  }
}

result<void> write_file(const std::string& name, const std::function<void(const text_sink&)>& fill,
                        stop_request stop) {
  return write_file_gathered(
      name,
      [&fill](const text_gather_sink& pieces) {
        fill([&pieces](std::string_view piece) { return pieces({&piece, 1}); });
      },
      stop);
}

result<void> write_file_gathered(const std::string& name,
                                 const std::function<void(const text_gather_sink&)>& fill,
                                 stop_request stop) {
  if (is_folder(name)) return refused(folder_refusal);
  if (stop_requested(stop)) return cancelled();
  platform::file_replacement temp(name);
  if (temp.in_place()) return write_in_place(name, fill, stop);
  if (temp.file() == nullptr) return refused("cannot be created: " + reason(temp.error()));
  int err = put_pieces(temp.file(), fill);
  const int closed = temp.close();
  if (err == 0) err = closed;
  // The temporary file goes with `temp`: the named file is as it was.
  if (err != 0) return refused(not_wholly_written(err));
  if (stop_requested(stop)) return cancelled();
  const int renamed = temp.commit();
  if (renamed == 0) return {};
  // A folder that lets the file be written but not replaced (a sticky
  // folder, the file someone else's) has it written in place after all.
  if (temp.in_place()) return write_in_place(name, fill, stop);
  return refused("cannot be created: " + reason(renamed));
}

}  // namespace tabfunc
