/*
 * Runs ordered_pipeline with small lambdas as its take, make and place steps, while the test
 * thread walks the parts in ascending order. For each part the caller waits, reads the result and
 * then calls done, which lets a part one window further on be taken; finish ends the run. Atomic
 * flags shared between the lambdas and the test thread force particular interleavings, such as a
 * part that throws only after the caller has passed it. Exceptions surface from wait or finish,
 * and a stop request makes wait return false.
 */
#include "platform/ordered_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tabfunc {

namespace {

using platform::ordered_pipeline;

// A ring of slots for parts made directly into them: slot part % window
// holds part * 3 once the part is made.
struct ring {
  // The window must be at least 1 here, because slots are picked by a remainder of slots.size().
  explicit ring(std::size_t window) : slots(window) {}
  std::vector<std::size_t> slots;
};

TEST(OrderedPipeline, HandsEveryPartOverInOrder) {
  struct row {
    std::size_t parts;
    std::size_t window;
    unsigned workers;
    bool help;
  };
  // The rows include no parts at all, a window of 0, more workers than the window has room for,
  // and no workers, where only the caller's help can make the parts.
  for (const row r :
       {row{0, 2, 3, true}, row{1, 1, 1, false}, row{100, 1, 3, false}, row{100, 4, 3, false},
        row{100, 4, 3, true}, row{100, 6, 0, true}, row{37, 0, 2, true}}) {
    SCOPED_TRACE(testing::Message() << r.parts << " parts, window " << r.window << ", " << r.workers
                                    << " workers, help " << r.help);
    // A window of 0 still gets one slot, or the remainder below would divide by zero. The ring and
    // the counters are declared before the pipeline, so they outlive the lambdas that refer to
    // them.
    ring made(std::max<std::size_t>(r.window, 1));
    std::atomic<std::size_t> takes{0};
    std::size_t last_taken = 0;
    ordered_pipeline pipeline(r.parts, r.window,
                              {.take =
                                   [&](std::size_t part, unsigned) {
                                     // Under the lock, parts in order.
                                     EXPECT_EQ(part, takes.load());
                                     last_taken = part;
                                     ++takes;
                                   },
                               .make =
                                   [&](std::size_t part, unsigned) {
                                     // Parts 0, 7, 14 and so on give way to other threads, so
                                     // later parts may be made before them.
                                     if (part % 7 == 0) std::this_thread::yield();
                                     made.slots[part % made.slots.size()] = part * 3;
                                   },
                               .place = {}},
                              nullptr);
    pipeline.start(r.workers);
    for (std::size_t part = 0; part < r.parts; ++part) {
      ASSERT_TRUE(pipeline.wait(part, r.help));
      EXPECT_TRUE(pipeline.placed(part));
      // The slot has to be read before done. With a window of 4, part 1 and part 5 share slot 1,
      // and part 5 would overwrite 3 with 15.
      EXPECT_EQ(made.slots[part % made.slots.size()], part * 3) << "part " << part;
      pipeline.done(part);
    }
    pipeline.finish();
    EXPECT_EQ(takes.load(), r.parts);
    // With no parts, r.parts - 1 would wrap around to the largest size_t.
    if (r.parts > 0) {
      EXPECT_EQ(last_taken, r.parts - 1);
    }
  }
}

TEST(OrderedPipeline, APartThatThrowsEndsTheRunAndIsRethrown) {
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help ? "the caller helps" : "workers only");
    std::atomic<std::size_t> made{0};
    ordered_pipeline pipeline(1000, 4,
                              {.take = {},
                               .make =
                                   [&](std::size_t part, unsigned) {
                                     // Thrown before the count goes up, so part 5 is never in
                                     // made.
                                     if (part == 5) throw std::runtime_error("part 5");
                                     ++made;
                                   },
                               .place = {}},
                              nullptr);
    pipeline.start(3);
    std::size_t reached = 0;
    try {
      for (; reached < 1000; ++reached) {
        if (!pipeline.wait(reached, help)) break;
        pipeline.done(reached);
      }
      // Reached both when wait returns false and when the loop runs through all 1000 parts.
      ADD_FAILURE() << "no exception; the run ended at part " << reached;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "part 5");
    }
    // The exception ends the caller's wait for whichever part it was at:
    // part 5 is taken once parts 0 and 1 are done (the window is 4), and
    // parts 2 to 4 may still be in the making as it throws.
    EXPECT_GE(reached, 2U);
    // Part 5 is never made, so wait(5) cannot succeed and the loop gets no further. By then a
    // window starting at part 5 reaches part 8, so at most parts 0 to 4 and 6 to 8 are made: 8,
    // within the bound of 9 below.
    EXPECT_LE(reached, 5U);
    // No part is taken beyond the window after the one that threw.
    EXPECT_LE(made.load(), 5U + 4U);
  }
}

TEST(OrderedPipeline, FinishRethrowsAPartThatThrewAfterTheCallerPassedIt) {
  std::atomic<bool> passed{false};
  ordered_pipeline pipeline(2, 2,
                            {.take = {},
                             .make =
                                 [&](std::size_t part, unsigned) {
                                   if (part != 0) return;
                                   while (!passed.load()) std::this_thread::yield();
                                   throw std::runtime_error("late");
                                 },
                             .place = {}},
                            nullptr);
  // At least one worker is needed: the caller does not help in this test, so nobody else would
  // make a part.
  ASSERT_GE(pipeline.start(2), 1U);
  // Part 0 cannot be made before it is passed.
  EXPECT_FALSE(pipeline.placed(0));
  // Passed without a wait, which would hang: part 0 spins until the flag below is set. Setting the
  // flag first would let part 0 throw before it is passed.
  pipeline.done(0);
  passed = true;
  // The exception may arrive while the caller waits for part 1 or only in finish, so both calls
  // stand in the one statement.
  EXPECT_THROW(
      {
        if (pipeline.wait(1, false)) pipeline.done(1);
        pipeline.finish();
      },
      std::runtime_error);
}

// Of two parts that throw, the one that threw first is rethrown: part 1
// throws only once the caller has seen part 0's exception.
TEST(OrderedPipeline, TheFirstExceptionIsKeptAndALaterOneDropped) {
  std::atomic<bool> second_taken{false};
  std::atomic<bool> first_seen{false};
  ordered_pipeline pipeline(2, 2,
                            {.take = {},
                             .make =
                                 [&](std::size_t part, unsigned) {
                                   // Part 0 holds its exception back until part 1 is being made,
                                   // so that with two workers a second exception is sure to
                                   // follow.
                                   if (part == 0) {
                                     while (!second_taken.load()) std::this_thread::yield();
                                     throw std::runtime_error("first");
                                   }
                                   second_taken = true;
                                   while (!first_seen.load()) std::this_thread::yield();
                                   throw std::runtime_error("second");
                                 },
                             .place = {}},
                            nullptr);
  // One worker alone makes part 0 first: it goes on without part 1.
  if (pipeline.start(2) < 2) second_taken = true;
  try {
    pipeline.wait(0, false);
    ADD_FAILURE() << "part 0 did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  // Lets part 1 throw; without this it would spin forever. The exception already rethrown by wait
  // must come out of finish again, not the later one.
  first_seen = true;
  try {
    pipeline.finish();
    ADD_FAILURE() << "finish did not rethrow";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

TEST(OrderedPipeline, APartThePassedOnIsDroppedAndItsSlotGoesToTheNext) {
  std::atomic<bool> passed{false};
  std::vector<std::size_t> placed_parts;  // under the pipeline's lock
  ring made(1);
  ordered_pipeline pipeline(3, 1,
                            {.take = {},
                             .make =
                                 [&](std::size_t part, unsigned) {
                                   // Keeps part 0 in the making until the caller has passed it, so
                                   // its place step would come too late and must be left out.
                                   if (part == 0) {
                                     while (!passed.load()) std::this_thread::yield();
                                   }
                                 },
                             .place =
                                 [&](std::size_t part, unsigned) {
                                   placed_parts.push_back(part);
                                   // The single slot is not overwritten while the caller reads it:
                                   // with a window of 1, part 2 has to wait for done(1).
                                   made.slots[0] = part;
                                 }},
                            nullptr);
  ASSERT_GE(pipeline.start(2), 1U);
  EXPECT_FALSE(pipeline.placed(0));
  pipeline.done(0);
  passed = true;
  for (std::size_t part = 1; part < 3; ++part) {
    ASSERT_TRUE(pipeline.wait(part, false));
    EXPECT_EQ(made.slots[0], part);
    pipeline.done(part);
  }
  pipeline.finish();
  // Part 0 was made but is missing from the list, as it was passed before it could be placed.
  EXPECT_EQ(placed_parts, (std::vector<std::size_t>{1, 2}));
}

TEST(OrderedPipeline, AStopEndsTheWaitWithinAWindow) {
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help ? "the caller helps" : "workers only");
    // Declared before the pipeline, which is given its address, so that it is destroyed after it.
    std::atomic<bool> stop{false};
    constexpr std::size_t window = 3;
    ordered_pipeline pipeline(
        100000, window, {.take = {}, .make = [](std::size_t, unsigned) {}, .place = {}}, &stop);
    pipeline.start(2);
    std::size_t part = 0;
    for (; part < 10; ++part) {
      ASSERT_TRUE(pipeline.wait(part, help));
      pipeline.done(part);
    }
    stop = true;
    // Parts taken before the stop may still come; none taken after it.
    std::size_t after = 0;
    // The 100000 parts are far from used up, so a false here comes from the stop. With parts 0 to
    // 9 done and a window of 3, only parts 10 to 12 can have been taken before it.
    while (pipeline.wait(part, help)) {
      pipeline.done(part++);
      ++after;
      ASSERT_LE(after, window) << "parts go on after the stop";
    }
  }
}

TEST(OrderedPipeline, ASetStopRequestMakesNoPart) {
  std::atomic<bool> stop{true};
  std::atomic<std::size_t> made{0};
  ordered_pipeline pipeline(
      10, 2, {.take = {}, .make = [&](std::size_t, unsigned) { ++made; }, .place = {}}, &stop);
  pipeline.start(2);
  // Even a caller willing to help makes no part once the stop is set, and finish then returns
  // without throwing.
  EXPECT_FALSE(pipeline.wait(0, true));
  pipeline.finish();
  EXPECT_EQ(made.load(), 0U);
}

}  // namespace

}  // namespace tabfunc
