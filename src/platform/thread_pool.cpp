#include "platform/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/floating_point.h"
#include "platform/thread_start.h"

namespace tabfunc::platform {

struct thread_pool::group::state {
  explicit state(std::function<void(unsigned)> j) : job(std::move(j)) {}

  std::function<void(unsigned)> job;
  std::mutex mutex;
  std::condition_variable done;
  unsigned started = 0;
  unsigned running = 0;
  std::exception_ptr error;
};

// Every queued task has an idle thread waiting for it: a thread is started
// whenever the queue would otherwise outgrow the idle threads. So no task
// ever waits for another one to finish, and jobs may wait for each other.
struct thread_pool::impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  bool stopping = false;

  // A thread more, counted idle at once; false where none can be started.
  bool add_thread() {
    try {
      threads.push_back(start_thread_without_signals([this] { serve(); }));
    } catch (const std::system_error&) {
      return false;
    }
    ++idle;
    return true;
  }

  void serve() {
    // A new thread may start with another x87 precision (Windows gives it
    // 53 bits): the program's set-up, for every task it runs.
    setup_floating_point();
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      --idle;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      ++idle;
    }
  }
};

thread_pool& thread_pool::shared() {
  // Never destroyed: its threads wait until the process ends, and a run that
  // ends while a job runs (std::exit from another thread) never hangs in a
  // destructor that joins them.
  static thread_pool* const pool = new thread_pool;
  return *pool;
}

thread_pool::thread_pool() : impl_(std::make_unique<impl>()) {}

thread_pool::~thread_pool() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (std::thread& t : impl_->threads) t.join();
}

thread_pool::group thread_pool::start(unsigned count, std::function<void(unsigned)> job) {
  auto s = std::make_shared<group::state>(std::move(job));
  {
    std::lock_guard lock(impl_->mutex);
    for (unsigned k = 0; k < count; ++k) {
      if (impl_->idle <= impl_->queue.size() && !impl_->add_thread()) break;
      impl_->queue.emplace_back([s, k] {
        try {
          s->job(k);
        } catch (...) {
          std::lock_guard job_lock(s->mutex);
          if (!s->error) s->error = std::current_exception();
        }
        std::lock_guard job_lock(s->mutex);
        if (--s->running == 0) s->done.notify_all();
      });
      std::lock_guard job_lock(s->mutex);
      ++s->started;
      ++s->running;
    }
  }
  for (unsigned k = 0; k < s->started; ++k) impl_->wake.notify_one();
  return group(std::move(s));
}

void thread_pool::for_each(std::size_t count, unsigned threads,
                           const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto take_tasks = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count || failed.load(std::memory_order_relaxed)) return;
      try {
        task(i);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  };
  const auto helpers =
      static_cast<unsigned>(std::min<std::size_t>(count - 1, threads > 0 ? threads - 1 : 0));
  group others = start(helpers, [&](unsigned) { take_tasks(); });
  std::exception_ptr mine;
  try {
    take_tasks();
  } catch (...) {
    mine = std::current_exception();
  }
  others.wait();
  if (mine) std::rethrow_exception(mine);
  others.join();
}

thread_pool::group::group(std::shared_ptr<state> s) : state_(std::move(s)) {}

thread_pool::group::~group() { wait(); }

thread_pool::group::group(group&& other) noexcept = default;

thread_pool::group& thread_pool::group::operator=(group&& other) noexcept {
  if (this != &other) {
    wait();
    state_ = std::move(other.state_);
  }
  return *this;
}

unsigned thread_pool::group::started() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

void thread_pool::group::wait() noexcept {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->done.wait(lock, [this] { return state_->running == 0; });
}

void thread_pool::group::join() {
  wait();
  if (!state_) return;
  std::exception_ptr error;
  {
    std::lock_guard lock(state_->mutex);
    error = std::exchange(state_->error, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tabfunc::platform
