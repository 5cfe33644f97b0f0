#include "func/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/file_replacement.h"

namespace tabfunc {

namespace {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

std::string reason(int err) { return std::strerror(err); }

// errno after a failed call, or EIO where the call left none.
int last_error() { return errno != 0 ? errno : EIO; }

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
int put_pieces(std::FILE* f, const std::function<void(const text_sink&)>& fill) {
  int err = 0;
  fill([&](std::string_view piece) {
    if (err == 0 && std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) {
      err = last_error();
    }
    return err == 0;
  });
  return err;
}

// Creates or empties the file `name` and writes it as it stands.
result<void> write_in_place(const std::string& name,
                            const std::function<void(const text_sink&)>& fill) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (f == nullptr) return refused("cannot be created: " + reason(errno));
  int err = put_pieces(f, fill);
  // Buffered data reaches the disk at close: a full disk shows up here.
  if (std::fclose(f) != 0 && err == 0) err = last_error();
  if (err != 0) return refused(not_wholly_written(err));
  return {};
}

}  // namespace

result<std::string> read_file(const std::string& name) {
  if (is_folder(name)) return refused(folder_refusal);
  const file_ptr f(std::fopen(name.c_str(), "rb"));
  if (!f) return refused("cannot be opened: " + reason(errno));

  // The size is only a hint for one read of the whole file; a file that
  // reports none (a pipe, a device) is read in pieces.
  std::string text;
  std::error_code ec;
  const std::uintmax_t hint = std::filesystem::file_size(name, ec);
  if (!ec && hint > 0 && hint < text.max_size()) {
    text.resize(static_cast<std::size_t>(hint));
    text.resize(std::fread(text.data(), 1, text.size(), f.get()));
  }
  char buf[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
  if (std::ferror(f.get()) != 0) return refused("cannot be read: " + reason(errno));
  return text;
}

result<void> write_file(const std::string& name,
                        const std::function<void(const text_sink&)>& fill) {
  if (is_folder(name)) return refused(folder_refusal);
  platform::file_replacement temp(name);
  if (temp.in_place()) return write_in_place(name, fill);
  if (temp.file() == nullptr) return refused("cannot be created: " + reason(temp.error()));
  int err = put_pieces(temp.file(), fill);
  const int closed = temp.close();
  if (err == 0) err = closed;
  // The temporary file goes with `temp`: the named file is as it was.
  if (err != 0) return refused(not_wholly_written(err));
  const int renamed = temp.commit();
  if (renamed == 0) return {};
  // A folder that lets the file be written but not replaced (a sticky
  // folder, the file someone else's) has it written in place after all.
  if (temp.in_place()) return write_in_place(name, fill);
  return refused("cannot be created: " + reason(renamed));
}

}  // namespace tabfunc
