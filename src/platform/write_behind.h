#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

namespace tabfunc::platform {

/// The write-back of a file being written and synced, kept behind its
/// writing: the write-back of each whole stretch written is started, and
/// each stretch more than `shape.ahead` behind the last one started is
/// waited for and dropped from the cache.
///
/// Asked for `beside`, that work runs on a thread of its own, started once
/// the first stretch is written, so that the writer only writes: on a
/// 10^7-point table starting and dropping the stretches takes as long as
/// a third of its writing. Else, and where no thread can be started, it
/// runs in advance().
class write_behind {
 public:
  write_behind(file_system& files, int fd, write_back_shape shape, bool beside);
  ~write_behind();
  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

  /// `written` bytes of the file are written, in order: 0, or the errno
  /// value of a stretch that failed to reach the disk, after which nothing
  /// more is asked of the system.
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
  bool beside_;
  std::uint64_t started_ = 0;  // bytes whose write-back was started
  std::uint64_t dropped_ = 0;  // bytes on the disk and dropped from the cache
  std::atomic<int> error_{0};

  // Between advance() and the thread beside.
  std::mutex mutex_;
  std::condition_variable more_;
  std::uint64_t written_ = 0;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace tabfunc::platform
