#include "platform/ordered_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/floating_point.h"
#include "platform/thread_pool.h"

namespace tabfunc::platform {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

}  // namespace

struct ordered_pipeline::state {
  state(std::size_t parts_, std::size_t window_, stages work_, stop_request stop_)
      : parts(parts_),
        window(std::max<std::size_t>(window_, 1)),
        work(std::move(work_)),
        stop(stop_),
        placed(window, none) {}

  // Whether the next part may be taken: there is one, and its slot is free.
  bool room() const { return next < parts && next < done + window; }

  // Takes the next part, makes it with the lock released meanwhile, and
  // places it unless the caller has passed it. True where the caller waits
  // for it.
  bool make_next(std::unique_lock<std::mutex>& lock, unsigned worker) {
    const std::size_t part = next++;
    if (work.take) work.take(part, worker);
    lock.unlock();
    work.make(part, worker);
    lock.lock();
    if (part < done) return false;
    if (work.place) work.place(part, worker);
    placed[part % window] = part;
    return caller_waits_for == part;
  }

  void serve(unsigned worker) {
    // The caller's floating-point state is the program's; the workers' must
    // be the same, whatever ran on their threads before.
    setup_floating_point();
    std::unique_lock lock(mutex);
    for (;;) {
      ++waiting;
      space.wait(lock, [this] { return ended || next >= parts || room(); });
      --waiting;
      if (ended || next >= parts) return;
      if (stop_requested(stop)) {
        left = true;
        lock.unlock();
        ready.notify_all();
        return;
      }
      bool wanted = false;
      try {
        wanted = make_next(lock, worker);
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!error) error = std::current_exception();
        ended = true;
        lock.unlock();
        ready.notify_all();
        space.notify_all();
        return;
      }
      if (wanted) {
        lock.unlock();
        ready.notify_one();
        lock.lock();
      }
    }
  }

  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    space.notify_all();
    // Waits for every worker.
    workers = thread_pool::group();
  }

  const std::size_t parts;
  const std::size_t window;
  const stages work;
  const stop_request stop;

  std::mutex mutex;
  std::condition_variable ready;    // a part the caller waits for is placed
  std::condition_variable space;    // a slot is free, or the run ended
  std::vector<std::size_t> placed;  // per slot, the part it holds
  std::size_t next = 0;             // the first part no thread has taken
  std::size_t done = 0;             // the parts the caller is done with
  std::size_t caller_waits_for = none;
  unsigned waiting = 0;  // workers waiting for room
  unsigned asked = 0;    // the workers start asked for: the caller's number
  bool ended = false;    // the caller ended the run, or a worker failed
  bool left = false;     // a worker left at the stop request
  std::exception_ptr error;
  thread_pool::group workers;  // last: joined before the rest goes
};

ordered_pipeline::ordered_pipeline(std::size_t parts, std::size_t window, stages work,
                                   stop_request stop)
    : state_(std::make_unique<state>(parts, window, std::move(work), stop)) {}

ordered_pipeline::~ordered_pipeline() { state_->end(); }

unsigned ordered_pipeline::start(unsigned workers) {
  state_->asked = workers;
  state& s = *state_;
  s.workers = thread_pool::shared().start(workers, [&s](unsigned worker) { s.serve(worker); });
  return s.workers.started();
}

bool ordered_pipeline::wait(std::size_t part, bool help) {
  state& s = *state_;
  std::unique_lock lock(s.mutex);
  while (s.placed[part % s.window] != part) {
    if (s.error) std::rethrow_exception(s.error);
    if (s.left || stop_requested(s.stop)) return false;
    if (help && s.room() && s.waiting == 0) {
      s.make_next(lock, s.asked);
      continue;
    }
    s.caller_waits_for = part;
    if (s.stop != nullptr) {
      s.ready.wait_for(lock, stop_poll_interval);
    } else {
      s.ready.wait(lock);
    }
    s.caller_waits_for = none;
  }
  return true;
}

bool ordered_pipeline::placed(std::size_t part) {
  std::lock_guard lock(state_->mutex);
  return state_->placed[part % state_->window] == part;
}

void ordered_pipeline::done(std::size_t part, const std::function<void()>& under_lock) {
  state& s = *state_;
  bool wake = false;
  {
    std::lock_guard lock(s.mutex);
    s.done = std::max(s.done, part + 1);
    if (under_lock) under_lock();
    wake = s.waiting > 0;
  }
  if (wake) s.space.notify_one();
}

void ordered_pipeline::finish() {
  state_->end();
  std::exception_ptr error;
  {
    std::lock_guard lock(state_->mutex);
    error = state_->error;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace tabfunc::platform
