#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tabfunc::platform {

/// The process's one set of worker threads, shared by every computation that
/// runs on several processors.
///
/// Threads are started when work first asks for them and then wait for the
/// next work, so a computation pays for starting a thread once per run, not
/// once per call; a run that never asks starts none. Each thread is started
/// with every signal blocked (signals go to the thread that waits at the
/// menu or in a system call) and with the floating-point set-up of
/// setup_floating_point. Where no thread can be started (a process limit),
/// the work runs on fewer threads, down to the calling thread alone.
///
/// Two ways to use it:
///   - for_each: a parallel loop over independent tasks; the caller takes
///     part, and returns when every task has returned.
///   - start: `count` jobs, each on a thread of its own, that run at the same
///     time as the caller, which meanwhile may wait for their results (in
///     order, say) or poll a stop flag and tell them to end; then join.
///
/// The pool may be used from one thread at a time or from several: work of
/// different callers only shares the idle threads.
class thread_pool {
 public:
  class group;

  /// The pool of the process.
  static thread_pool& shared();

  /// A separate pool, with no threads yet; the program itself uses shared().
  thread_pool();
  /// Waits for the threads to finish their jobs and ends them.
  ~thread_pool();
  thread_pool(const thread_pool&) = delete;
  thread_pool& operator=(const thread_pool&) = delete;

  /// Calls task(i) once for every i in [0, count), on the calling thread and
  /// on up to threads - 1 of the pool's threads, the indices handed out in
  /// increasing order; returns once every call has returned. With count 0
  /// nothing is called. When a call throws, the tasks not yet begun are
  /// skipped and the first exception is rethrown here once the others have
  /// returned.
  void for_each(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

  /// Starts job(k) for k in [0, started()) of the returned group, each on a
  /// thread of its own that runs at the same time as the caller: never queued
  /// behind other work, so a job may wait for the caller and the caller for a
  /// job. started() is `count`, or fewer where no more threads could be
  /// started (0: the caller must do the work alone). A job that throws ends;
  /// group::join rethrows the first exception. `job` must stay callable until
  /// the group is joined.
  group start(unsigned count, std::function<void(unsigned)> job);

  /// Jobs that thread_pool::start started, joined when the group is destroyed.
  class group {
   public:
    /// A group of no jobs, to be assigned one from start.
    group() = default;
    /// Joins, without rethrowing.
    ~group();
    group(group&&) noexcept;
    group& operator=(group&&) noexcept;
    group(const group&) = delete;
    group& operator=(const group&) = delete;

    /// The number of jobs that run.
    unsigned started() const;

    /// Waits until every job has returned; rethrows the first exception a
    /// job threw. Joining again does nothing.
    void join();

   private:
    friend class thread_pool;
    struct state;
    explicit group(std::shared_ptr<state> s);
    void wait() noexcept;
    std::shared_ptr<state> state_;
  };

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace tabfunc::platform
