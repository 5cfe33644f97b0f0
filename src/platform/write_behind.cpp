/*
 * Turns the growing count of bytes written into write-back calls. advance() either runs keep_up()
 * itself or hands the count, under the mutex, to the thread in run_beside(), which does. dropped_
 * follows started_ in whole stretches, and the first error ends the work for good.
 */
#include "platform/write_behind.h"

#include <algorithm>
#include <system_error>

#include "platform/thread_start.h"

namespace tabfunc::platform {

write_behind::write_behind(file_system& files, int fd, write_back_shape shape, bool beside)
    : files_(files),
      fd_(fd),
      stretch_(std::max<std::uint64_t>(shape.stretch, 1)),
      ahead_(shape.ahead),
      lag_limit_(lag_limit({.stretch = stretch_, .ahead = ahead_})),
      beside_(beside) {}

write_behind::~write_behind() { static_cast<void>(finish()); }

int write_behind::advance(std::uint64_t written) {
  if (!beside_) {
    keep_up(written);
    return error_.load();
  }
  if (!thread_.joinable()) {
    if (written < stretch_) return 0;
    try {
      thread_ = start_thread_without_signals([this] { run_beside(); });
    } catch (const std::system_error&) {
      beside_ = false;
      return advance(written);
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes the thread only when a stretch is completed: with stretches of 4, going from 5 to 7 does
  // not, from 7 to 8 does. The lock held here keeps it from testing written_ before the next line
  // sets it.
  if (written / stretch_ != written_ / stretch_) more_.notify_one();
  written_ = written;
  room_.wait(lock, [&] { return written - dropped_ <= lag_limit_ || error_.load() != 0; });
  return error_.load();
}

int write_behind::finish() {
  // After the join this is false, so the destructor's call after an explicit finish() only reads
  // the error.
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    more_.notify_one();
    thread_.join();
  }
  return error_.load();
}

void write_behind::keep_up(std::uint64_t written) {
  if (error_.load() != 0) return;
  for (; written - started_ >= stretch_; started_ += stretch_) {
    files_.start_write_back(fd_, started_, stretch_);
  }
  // With stretches of 4 and ahead_ 1, 13 bytes written give started_ 12, and dropped_ goes to 4,
  // then 8, where it stays.
  while (started_ - dropped_ > stretch_ * ahead_) {
    const int err = again_on_signal([&] { return files_.wait_and_drop(fd_, dropped_, stretch_); });
    const std::lock_guard<std::mutex> lock(mutex_);
    if (err != 0) {
      error_.store(err);
    } else {
      dropped_ += stretch_;
    }
    room_.notify_one();
    if (err != 0) return;
  }
}

void write_behind::run_beside() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    more_.wait(lock, [this] { return finished_ || written_ - started_ >= stretch_; });
    // Once finished, the bytes written are all there will be: what they
    // make due is done before finish() returns, as it would be in advance().
    const bool last = finished_;
    const std::uint64_t written = written_;
    lock.unlock();
    // Runs unlocked: keep_up() locks the mutex itself, and the writer can go on meanwhile.
    keep_up(written);
    if (last || error_.load() != 0) return;
    lock.lock();
  }
}

}  // namespace tabfunc::platform
