#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/progress.h"

namespace tabfunc::platform {

/// What the system tells of a name or of an open file.
struct file_status {
  enum class kind { regular, folder, link, other };
  kind type = kind::other;
  std::uint64_t size = 0;
  std::uint64_t device = 0, inode = 0;
  unsigned long mode = 0, owner = 0, group = 0;  ///< on POSIX
};

/// A folder open for the files in it. On POSIX its descriptor, through
/// which names inside are reached whatever the length of the folder's path;
/// on Windows its path, ending in a separator (empty for the current folder).
struct folder {
  int fd = -1;
  std::string path;
};

/// The calls through which a table is loaded and written, and nothing else:
/// the system's (real_file_system) or a test's, which may fail any of them.
/// Each returns 0, or the errno value of the failure; descriptors are the C
/// library's. A call interrupted by a signal fails with EINTR and is tried
/// again by its caller where that is right.
class file_system {
 public:
  virtual ~file_system() = default;

  /// stat, or lstat where `follow_link` is false.
  virtual int status(const std::string& path, bool follow_link, file_status& st) = 0;
  /// The target of the symbolic link `path`.
  virtual int read_link(const std::string& path, std::string& target) = 0;
  /// 0 where this process may open the existing file `path` for writing.
  virtual int may_write(const std::string& path) = 0;

  /// Opens `path` for reading, in binary mode.
  virtual int open_read(const std::string& path, int& fd) = 0;
  /// Creates or empties `path` for writing as it stands, in text mode ("\n"
  /// is the platform's line end). A FIFO waits here for its reader.
  virtual int open_in_place(const std::string& path, int& fd) = 0;
  /// fstat.
  virtual int status_of(int fd, file_status& st) = 0;
  /// Reads at most `buffer.size()` bytes; `got` is 0 only at the end.
  virtual int read(int fd, std::span<char> buffer, std::size_t& got) = 0;
  /// Writes the start of `pieces`, in order, with as few calls of the system
  /// as it takes; `wrote` bytes of them, which may be fewer than all.
  virtual int write(int fd, std::span<const std::string_view> pieces, std::size_t& wrote) = 0;
  /// Starts writing `bytes` bytes from `offset` to the disk, without waiting;
  /// a hint, which may do nothing.
  virtual void start_write_back(int fd, std::uint64_t offset, std::uint64_t bytes) = 0;
  /// Waits until `bytes` bytes from `offset`, whose write-back was started,
  /// are on the disk, then lets the system drop them from its cache (does
  /// nothing on Windows). A failure is the file's, and on Linux the sync at
  /// the end does not tell it again.
  virtual int wait_and_drop(int fd, std::uint64_t offset, std::uint64_t bytes) = 0;
  /// Waits until the file's data, and what it takes to read them back, are
  /// on the disk (fdatasync; FlushFileBuffers on Windows).
  virtual int sync(int fd) = 0;
  /// Closes `fd`, which is gone afterwards even when the close fails.
  virtual int close(int fd) = 0;

  /// Opens the folder `path` ("" for the current one).
  virtual int open_folder(const std::string& path, folder& dir) = 0;
  /// Creates `name` in `dir`, where it must not exist yet, for writing in
  /// text mode. Its permission bits are those of `like` where given (the
  /// file it is to replace), and its owner too as far as the system lets;
  /// else what the umask leaves of 0666. A file that cannot keep those bits
  /// is removed again and the call fails.
  virtual int create_in(const folder& dir, const std::string& name, const file_status* like,
                        int& fd) = 0;
  /// Renames `from` over `to`, both in `dir`, in one step; on Windows
  /// through to the disk.
  virtual int rename_in(const folder& dir, const std::string& from, const std::string& to) = 0;
  virtual int remove_in(const folder& dir, const std::string& name) = 0;
  /// Waits until the folder's entries are on the disk; 0 on Windows, whose
  /// rename is written through.
  virtual int sync_folder(const folder& dir) = 0;
  virtual void close_folder(folder& dir) = 0;
};

/// The system's files.
file_system& real_file_system();

/// Runs `call`, a call of a file_system, again while a signal interrupts it,
/// unless `stop` asks to stop: then EINTR.
template <class Call>
int again_on_signal(Call call, stop_request stop = nullptr) {
  int err = 0;
  while ((err = call()) == EINTR && !stop_requested(stop)) {
  }
  return err;
}

/// A synced file's write-back is started a stretch at a time as it is
/// written, and each stretch more than `write_back_stretches_ahead` behind
/// the last one started is waited for and dropped from the cache. So a
/// result larger than the free memory goes to the disk at the disk's speed,
/// instead of first filling the cache and then waiting on its reclaim. 12 GB
/// written in 1 MiB writes and synced at the end on the reference machine
/// (bench/README.md): 3.3-3.6 s so, against 6.0 s with no write-back asked
/// for, 13.4 s with a write-back started every 16 MiB and nothing dropped,
/// and 22 s with one started after every write. Stretches of 2, 8 or 16 MiB
/// with 32-128 MiB behind gave the same on 10^7 and 10^8 points; 2 MiB
/// starts a 22 MB result's write-back sooner (10^6 points: 0.105 s against
/// 0.109 s, medians of 11).
inline constexpr std::uint64_t write_back_stretch = std::uint64_t{2} << 20;
inline constexpr std::uint64_t write_back_stretches_ahead = 16;

/// How a synced file's write-back is kept behind its writing: the stretch,
/// in bytes, and how many stretches may be under way.
struct write_back_shape {
  std::uint64_t stretch = write_back_stretch;
  std::uint64_t ahead = write_back_stretches_ahead;
};

/// What loads and writes go through: the file system, whether a file written
/// is synced to the disk before it is confirmed, and how its write-back is
/// kept behind (smaller in tests, so that small files have several
/// stretches).
struct file_layer {
  file_system* files = &real_file_system();
  bool sync = true;
  write_back_shape write_back{};
};

/// The file layer in use: the system's, synced, unless a use_file_layer
/// says otherwise.
file_layer current_file_layer();

/// Makes `layer` the one in use while it lives; set before loads and writes
/// start (at start-up, or in a test), and not while one runs.
class use_file_layer {
 public:
  explicit use_file_layer(file_layer layer);
  ~use_file_layer();
  use_file_layer(const use_file_layer&) = delete;
  use_file_layer& operator=(const use_file_layer&) = delete;

 private:
  file_layer before_;
};

}  // namespace tabfunc::platform
