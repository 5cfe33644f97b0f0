#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/progress.h"

namespace tabfunc::platform {

/// How often a thread waiting in an ordered_pipeline for the next part looks
/// at the stop request: a cancel is seen within a hundredth of a second.
inline constexpr std::chrono::milliseconds stop_poll_interval{10};

/// Parts 0, 1, ..., parts - 1 of a piece of work, made on threads of
/// thread_pool::shared() and used by the calling thread in their order. A
/// part is made into its slot, part % window, of a ring of `window` slots
/// that the caller keeps; a worker takes the next part only while the part
/// `window` before it is done, so every slot holds one part at a time. The
/// table writer (parts formatted, written in order) and the pairwise sum
/// (blocks summarised, stitched in order) run on it.
///
/// The caller starts the workers, then for each part in order waits for it
/// (or, where it can do without, looks whether it is there), uses it and
/// says it is done. Destroying the pipeline, however the caller's loop ends
/// (a return, an exception), ends the workers and waits for them.
class ordered_pipeline {
 public:
  /// What is done with a part. `worker` numbers the thread that makes it,
  /// for state of its own: 0 up to the workers started, and for the calling
  /// thread (see wait) the count asked of start.
  struct stages {
    /// Called as a thread takes `part`, the parts in increasing order, with
    /// the pipeline's lock held: reads what the making needs of the state
    /// that done() changes. May be empty.
    std::function<void(std::size_t part, unsigned worker)> take;
    /// Makes the part, without the lock: a worker whose make throws ends,
    /// and the first exception is rethrown by wait and finish.
    std::function<void(std::size_t part, unsigned worker)> make;
    /// Called with the lock held once the part is made, unless the caller
    /// has passed it meanwhile (then the part is dropped): moves what was
    /// made into the part's slot. May be empty. A caller that passes parts
    /// unmade must have make work on storage of the worker's own, as a later
    /// part of the same slot may then be made at the same time.
    std::function<void(std::size_t part, unsigned worker)> place;
  };

  /// Nothing runs before start. `window` is taken as 1 where it is 0.
  /// `stop`, polled by the workers before each part and by wait, ends the
  /// run early.
  ordered_pipeline(std::size_t parts, std::size_t window, stages work, stop_request stop);
  /// Ends the workers and waits for them, without rethrowing.
  ~ordered_pipeline();
  ordered_pipeline(const ordered_pipeline&) = delete;
  ordered_pipeline& operator=(const ordered_pipeline&) = delete;

  /// Starts up to `workers` workers, each taking parts until every part is
  /// taken or the run ends; returns how many were started (0 where no thread
  /// could be: the caller then does the work).
  unsigned start(unsigned workers);

  /// Waits until `part` is placed: true. False where the stop request is
  /// set first (it is looked at every stop_poll_interval while waiting).
  /// Rethrows the first exception a worker's make threw. With `help`, while
  /// the part is not there the calling thread makes the next part not yet
  /// taken itself, where the window has room for it and no worker waits to
  /// take it; so a run whose workers could not start still ends.
  bool wait(std::size_t part, bool help);

  /// Whether `part` is placed now, without waiting.
  bool placed(std::size_t part);

  /// The caller is done with `part`, and with every part before it: the
  /// slot is free for the part `window` later, and a late part before it is
  /// dropped. `under_lock`, where not empty, is first called with the lock
  /// held: what it changes, take sees.
  void done(std::size_t part, const std::function<void()>& under_lock = {});

  /// Ends the workers and waits for them; rethrows the first exception a
  /// worker's make threw.
  void finish();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace tabfunc::platform
