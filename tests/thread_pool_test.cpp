#include "platform/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace tabfunc {

namespace {

using platform::thread_pool;

TEST(ThreadPool, ForEachCallsEveryIndexOnce) {
  thread_pool pool;
  struct row {
    std::size_t count;
    unsigned threads;
  };
  for (const row r : {row{0, 4}, row{1, 4}, row{7, 1}, row{1000, 4}, row{3, 16}, row{5, 0}}) {
    SCOPED_TRACE(testing::Message() << r.count << " tasks on " << r.threads << " threads");
    std::vector<std::atomic<int>> calls(r.count);
    pool.for_each(r.count, r.threads, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < r.count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i;
  }
}

#if defined(__linux__)
// The threads of this process, as the kernel lists them.
std::size_t process_threads() {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    static_cast<void>(task);
    ++n;
  }
  return n;
}
#endif

// The calling thread is one of the `threads`: a fresh pool starts at most
// threads - 1 of its own, however many tasks there are, and none for 0 or 1.
TEST(ThreadPool, ForEachStartsNoMoreThreadsThanItMayUse) {
#if !defined(__linux__)
  GTEST_SKIP() << "counts the process's threads in /proc/self/task";
#else
  struct row {
    std::size_t count;
    unsigned threads;
    std::size_t started_at_most;
  };
  // A sanitizer's runtime starts a thread of its own at the first thread the
  // process makes: make that happen before anything is counted.
  std::thread([] {}).join();
  for (const row r : {row{7, 1, 0}, row{7, 0, 0}, row{100, 2, 1}, row{3, 16, 2}}) {
    SCOPED_TRACE(testing::Message() << r.count << " tasks on " << r.threads << " threads");
    const std::size_t before = process_threads();
    thread_pool pool;
    pool.for_each(r.count, r.threads, [](std::size_t) {});
    // The pool's threads stay until it goes.
    EXPECT_LE(process_threads() - before, r.started_at_most);
  }
#endif
}

TEST(ThreadPool, ForEachRethrowsAndSkipsTheTasksNotBegun) {
  thread_pool pool;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<std::size_t> begun{0};
    EXPECT_THROW(pool.for_each(100000, threads,
                               [&](std::size_t i) {
                                 ++begun;
                                 if (i == 10) throw std::runtime_error("task 10");
                               }),
                 std::runtime_error);
    // On the calling thread alone the tasks run in order; with helpers,
    // how many begin before the throw is theirs to say.
    if (threads == 1) {
      EXPECT_EQ(begun.load(), 11u);
    }
    // The pool still works afterwards.
    std::atomic<std::size_t> calls{0};
    pool.for_each(50, threads, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls.load(), 50u);
  }
}

// Every job and the caller meet at one barrier: the jobs must all run at
// once, none waiting in a queue behind another.
TEST(ThreadPool, StartedJobsRunAtTheSameTimeAsTheCaller) {
  thread_pool pool;
  // A job first that keeps a thread busy until the end, so that the group
  // below cannot reuse it.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  thread_pool::group busy = pool.start(1, [&](unsigned) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  });
  ASSERT_EQ(busy.started(), 1u);

  constexpr unsigned jobs = 6;
  unsigned arrived = 0;
  std::vector<unsigned> seen;
  thread_pool::group g = pool.start(jobs, [&](unsigned k) {
    std::unique_lock lock(m);
    ++arrived;
    seen.push_back(k);
    cv.notify_all();
    cv.wait(lock, [&] { return arrived > jobs; });
  });
  ASSERT_EQ(g.started(), jobs);
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return arrived == jobs; });
    ++arrived;
    release = true;
  }
  cv.notify_all();
  g.join();
  busy.join();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
}

TEST(ThreadPool, JoinRethrowsTheJobsExceptionOnce) {
  thread_pool pool;
  thread_pool::group g = pool.start(3, [](unsigned k) {
    if (k == 1) throw std::runtime_error("job 1");
  });
  EXPECT_THROW(g.join(), std::runtime_error);
  EXPECT_NO_THROW(g.join());
  thread_pool::group none;
  EXPECT_EQ(none.started(), 0u);
  EXPECT_NO_THROW(none.join());
}

// Waits until the pool's thread `id` waits for work again, which it does
// only once the job it ran has wholly ended and its exception is recorded:
// more jobs than the pool has threads are started at once, each holding its
// thread until all run, so that every idle thread takes one. `known` holds
// every thread of the pool seen so far. False where the pool could not
// start enough threads. Called from a job, of a thread other than its own.
bool wait_until_idle(thread_pool& pool, std::thread::id id, std::set<std::thread::id>& known) {
  // A job that runs on the thread has ended whatever ran there before.
  if (id == std::this_thread::get_id()) return true;
  for (;;) {
    const auto jobs = static_cast<unsigned>(known.size() + 2);
    std::mutex m;
    std::set<std::thread::id> ran_on;
    std::atomic<unsigned> arrived{0};
    std::atomic<unsigned> started{jobs};
    thread_pool::group g = pool.start(jobs, [&](unsigned) {
      {
        std::lock_guard lock(m);
        ran_on.insert(std::this_thread::get_id());
      }
      ++arrived;
      while (arrived.load() < started.load()) std::this_thread::yield();
    });
    started = g.started();
    g.join();
    if (g.started() < jobs) return false;
    known.insert(ran_on.begin(), ran_on.end());
    if (ran_on.count(id) != 0) return true;
  }
}

// The first exception is the one kept: the second job throws only once the
// first job's thread is idle again, its exception long recorded.
TEST(ThreadPool, JoinRethrowsTheFirstExceptionThrown) {
  thread_pool pool;
  std::set<std::thread::id> known;
  std::atomic<bool> first_thrown{false};
  std::thread::id first_thread;
  bool idle_seen = true;
  thread_pool::group g = pool.start(2, [&](unsigned k) {
    if (k == 0) {
      first_thread = std::this_thread::get_id();
      first_thrown = true;
      throw std::runtime_error("first");
    }
    while (!first_thrown) std::this_thread::yield();
    known.insert(std::this_thread::get_id());
    known.insert(first_thread);
    idle_seen = wait_until_idle(pool, first_thread, known);
    throw std::runtime_error("second");
  });
  if (g.started() < 2) GTEST_SKIP() << "the pool could not start two threads";
  try {
    g.join();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    if (!idle_seen) GTEST_SKIP() << "the pool could not start threads enough";
    EXPECT_STREQ(e.what(), "first");
  }
}

// After a task threw, no thread takes another: the caller's first task
// returns only once the helper that threw is idle again, and any task after
// it is then skipped.
TEST(ThreadPool, ForEachTakesNoTaskAfterOneThrew) {
  thread_pool pool;
  const std::thread::id caller = std::this_thread::get_id();
  std::set<std::thread::id> known{caller};
  std::atomic<bool> thrown{false};
  std::atomic<int> begun_after{0};
  std::thread::id helper;
  bool caller_ran = false;
  bool idle_seen = true;
  EXPECT_THROW(pool.for_each(3, 2,
                             [&](std::size_t) {
                               if (std::this_thread::get_id() != caller) {
                                 if (thrown) {
                                   ++begun_after;
                                   return;
                                 }
                                 helper = std::this_thread::get_id();
                                 thrown = true;
                                 throw std::runtime_error("helper");
                               }
                               if (caller_ran) {
                                 ++begun_after;
                                 return;
                               }
                               // The caller's first task waits for the helper's.
                               caller_ran = true;
                               while (!thrown) std::this_thread::yield();
                               known.insert(helper);
                               idle_seen = wait_until_idle(pool, helper, known);
                             }),
               std::runtime_error);
  if (!idle_seen) GTEST_SKIP() << "the pool could not start threads enough";
  EXPECT_EQ(begun_after.load(), 0);
}

TEST(ThreadPool, AMovedGroupIsJoinedByItsNewOwner) {
  thread_pool pool;
  std::atomic<int> ran{0};
  thread_pool::group g;
  g = pool.start(2, [&](unsigned) { ++ran; });
  thread_pool::group h(std::move(g));
  h.join();
  EXPECT_EQ(ran.load(), 2);
}

#if !defined(_WIN32)
// A signal for the process must reach the thread blocked in a system call,
// which it interrupts (EINTR), not an idle worker.
TEST(ThreadPool, WorkersBlockEverySignal) {
  thread_pool pool;
  bool blocked = false;
  pool.start(1,
             [&](unsigned) {
               sigset_t mask;
               pthread_sigmask(SIG_SETMASK, nullptr, &mask);
               blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
             })
      .join();
  EXPECT_TRUE(blocked);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0) << "the caller's mask is restored";
}
#endif

}  // namespace

}  // namespace tabfunc
