#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

namespace tabfunc::platform {

/// How far, in bytes, the writing may run ahead of the bytes dropped when
/// the write-back runs beside it: twice what the writing in place keeps.
constexpr std::uint64_t lag_limit(const write_back_shape& shape) {
  return 2 * (shape.ahead + 1) * shape.stretch;
}

/// The write-back of a file being written and synced, kept behind its
/// writing: the write-back of each whole stretch written is started, and
/// each stretch more than `shape.ahead` behind the last one started is
/// waited for and dropped from the cache.
///
/// Asked for `beside`, that work runs on a thread of its own, started once
/// the first stretch is written, so that the writer only writes: on a
/// 10^7-point table starting and dropping the stretches takes as long as
/// a third of its writing. The writer waits for that thread where it falls
/// behind by twice the stretches under way, so that a disk slower than the
/// writing holds the writer as it would in the writing, instead of the file
/// filling the cache. Else, and where no thread can be started, the work
/// runs in advance().
class write_behind {
 public:
  write_behind(file_system& files, int fd, write_back_shape shape, bool beside);
  ~write_behind();
  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

  /// `written` bytes of the file are written, in order: 0, or the errno
  /// value of a stretch that failed to reach the disk, after which nothing
  /// more is asked of the system. Beside, waits while the bytes written lie
  /// more than lag_limit() ahead of those dropped.
  int advance(std::uint64_t written);
  /// Waits for the work beside, if any, to do what the bytes written make
  /// due: 0, or the errno value of the first failure. The file's sync comes
  /// after it.
  int finish();

 private:
  // Starts and drops the stretches that `written` bytes make due.
  void keep_up(std::uint64_t written);
  void run_beside();

  file_system& files_;
  int fd_;
  std::uint64_t stretch_;
  std::uint64_t ahead_;
  std::uint64_t lag_limit_;
  bool beside_;
  // Changed only by whoever runs keep_up(); dropped_ and error_ under the
  // mutex too, for the writer that waits on them.
  std::uint64_t started_ = 0;  // bytes whose write-back was started
  std::uint64_t dropped_ = 0;  // bytes on the disk and dropped from the cache
  std::atomic<int> error_{0};

  // Between advance() and the thread beside.
  std::mutex mutex_;
  std::condition_variable more_;  // for the thread: more is written
  std::condition_variable room_;  // for the writer: more is dropped
  std::uint64_t written_ = 0;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace tabfunc::platform
