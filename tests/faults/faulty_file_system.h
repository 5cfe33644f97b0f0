#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace tabfunc {

/// The system's file calls through the seam, each recorded by name, of
/// which the k-th that can fail (counted from 1, once armed) fails with a
/// chosen errno value, or, for a read or a write, takes only part of what it
/// was given (short_transfer). Calls may come from several threads.
class faulty_file_system final : public platform::file_system {
 public:
  /// Not an errno value: a read or a write that moves fewer bytes than asked.
  static constexpr int short_transfer = -1;

  /// Counts calls from 1 again and fails the k-th with `error`; k = 0 fails none.
  void arm(std::size_t k, int error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fail_at_ = k;
    error_ = error;
    count_ = 0;
    hit_ = false;
    calls_.clear();
  }
  /// Fails every call of the name `call` with `error` too, counting or not.
  void fail_every(std::string call, int error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    every_.push_back({std::move(call), error});
  }
  /// Called with the name of every call while counting, before it is made.
  void on_call(std::function<void(const std::string&)> hook) {
    const std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

  /// Calls are counted, and may fail, only between start_counting and
  /// stop_counting.
  void stop_counting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    counting_ = false;
  }
  void start_counting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    counting_ = true;
  }

  /// The names of the calls made while counting, in order, those that
  /// cannot fail (start_write_back, close_folder) included.
  std::vector<std::string> calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  /// The names of the calls that can fail, in order.
  std::vector<std::string> failable_calls() const {
    std::vector<std::string> all = calls();
    std::erase_if(
        all, [](const std::string& c) { return c == "start_write_back" || c == "close_folder"; });
    return all;
  }
  /// Whether the armed failure happened.
  bool hit() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return hit_;
  }

  int status(const std::string& path, bool follow_link, platform::file_status& st) override {
    if (const int e = fail("status"); e > 0) return e;
    return real_.status(path, follow_link, st);
  }
  int read_link(const std::string& path, std::string& target) override {
    if (const int e = fail("read_link"); e > 0) return e;
    return real_.read_link(path, target);
  }
  int may_write(const std::string& path) override {
    if (const int e = fail("may_write"); e > 0) return e;
    return real_.may_write(path);
  }
  int open_read(const std::string& path, int& fd) override {
    if (const int e = fail("open_read"); e > 0) return e;
    return real_.open_read(path, fd);
  }
  int open_in_place(const std::string& path, int& fd) override {
    if (const int e = fail("open_in_place"); e > 0) return e;
    return real_.open_in_place(path, fd);
  }
  int status_of(int fd, platform::file_status& st) override {
    if (const int e = fail("status_of"); e > 0) return e;
    return real_.status_of(fd, st);
  }
  int read(int fd, std::span<char> buffer, std::size_t& got) override {
    const int e = fail("read");
    if (e > 0) return e;
    if (e == short_transfer) buffer = buffer.first(std::max<std::size_t>(buffer.size() / 2, 1));
    return real_.read(fd, buffer, got);
  }
  int write(int fd, std::span<const std::string_view> pieces, std::size_t& wrote) override {
    const int e = fail("write");
    if (e > 0) return e;
    if (e == short_transfer && !pieces.empty()) {
      const std::string_view half =
          pieces.front().substr(0, std::max<std::size_t>(pieces.front().size() / 2, 1));
      return real_.write(fd, {&half, 1}, wrote);
    }
    return real_.write(fd, pieces, wrote);
  }
  void start_write_back(int fd, std::uint64_t offset, std::uint64_t bytes) override {
    record("start_write_back");
    real_.start_write_back(fd, offset, bytes);
  }
  int wait_and_drop(int fd, std::uint64_t offset, std::uint64_t bytes) override {
    if (const int e = fail("wait_and_drop"); e > 0) return e;
    return real_.wait_and_drop(fd, offset, bytes);
  }
  int sync(int fd) override {
    if (const int e = fail("sync"); e > 0) return e;
    return real_.sync(fd);
  }
  // A failed close has closed the descriptor all the same.
  int close(int fd) override {
    const int e = fail("close");
    const int closed = real_.close(fd);
    return e > 0 ? e : closed;
  }
  int open_folder(const std::string& path, platform::folder& dir) override {
    if (const int e = fail("open_folder"); e > 0) return e;
    return real_.open_folder(path, dir);
  }
  int create_in(const platform::folder& dir, const std::string& name,
                const platform::file_status* like, int& fd) override {
    if (const int e = fail("create_in"); e > 0) return e;
    return real_.create_in(dir, name, like, fd);
  }
  int rename_in(const platform::folder& dir, const std::string& from,
                const std::string& to) override {
    if (const int e = fail("rename_in"); e > 0) return e;
    return real_.rename_in(dir, from, to);
  }
  int remove_in(const platform::folder& dir, const std::string& name) override {
    if (const int e = fail("remove_in"); e > 0) return e;
    return real_.remove_in(dir, name);
  }
  int sync_folder(const platform::folder& dir) override {
    if (const int e = fail("sync_folder"); e > 0) return e;
    return real_.sync_folder(dir);
  }
  void close_folder(platform::folder& dir) override {
    record("close_folder");
    real_.close_folder(dir);
  }

 private:
  void record(const char* name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (counting_) calls_.emplace_back(name);
  }
  // The error this call is to fail with: 0 for none.
  int fail(const char* name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [call, error] : every_) {
      if (call == name) return error;
    }
    if (!counting_) return 0;
    if (hook_) hook_(name);
    calls_.emplace_back(name);
    if (++count_ != fail_at_) return 0;
    const bool transfer = std::string_view(name) == "read" || std::string_view(name) == "write";
    if (error_ == short_transfer && !transfer) return 0;
    hit_ = true;
    return error_;
  }

  platform::file_system& real_ = platform::real_file_system();
  mutable std::mutex mutex_;
  std::size_t fail_at_ = 0;
  std::size_t count_ = 0;
  int error_ = 0;
  bool counting_ = false;
  bool hit_ = false;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, int>> every_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace tabfunc
