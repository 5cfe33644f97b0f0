/*
 * Pins down how a thread count is settled and how a range is shared out in slices. The first two
 * tests run tables of rows through the reading of a thread setting and through the fitting of a
 * requested count to the parts at hand. The last two belong together: one fixes the number of
 * slices for given sizes, and the other runs the slices and holds them to that same count. Slices
 * may arrive in any order and on several threads, so they are gathered under a lock and sorted
 * before the check.
 */
#include "platform/parallel.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/threads.h"

namespace tabfunc {

namespace {

using platform::resolve_threads;
using platform::slice_count;
using platform::thread_setting_for;

TEST(ThreadSetting, CapsTheProcessorsByAWholeNumberFromOneUp) {
  struct row {
    const char* name;
    const char* value;
    unsigned processors;
    unsigned threads;
    // An empty optional expects a usable or unset value; an optional holding "" expects the empty
    // setting to be refused.
    std::optional<std::string> unusable;
    // Kept as text, since a value such as 99999999999 does not fit in a 32-bit unsigned.
    std::optional<std::string> above = std::nullopt;  // above the processors
    bool beyond_range = false;
  };
  const row rows[] = {
      {"not set", nullptr, 8, 8, std::nullopt},
      {"below the processors", "3", 8, 3, std::nullopt},
      {"one", "1", 8, 1, std::nullopt},
      {"above the processors", "20", 8, 8, std::nullopt, "20"},
      {"the processors", "8", 8, 8, std::nullopt},
      {"one above the processors", "9", 8, 8, std::nullopt, "9"},
      {"the largest count", "4294967295", 8, 8, std::nullopt, "4294967295"},
      {"zero is no count", "0", 8, 8, "0"},
      {"empty", "", 8, 8, ""},
      {"junk after the number", "2abc", 8, 8, "2abc"},
      {"a sign", "+2", 8, 8, "+2"},
      {"beyond the range of a count", "99999999999", 8, 8, std::nullopt, "99999999999", true},
      {"one beyond the range", "4294967296", 8, 8, std::nullopt, "4294967296", true},
      {"beyond the range, then junk", "99999999999x", 8, 8, "99999999999x"},
      {"no processor counted", nullptr, 0, 1, std::nullopt},
      {"unusable, no processor counted", "x", 0, 1, "x"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const platform::thread_setting s = thread_setting_for(r.value, r.processors);
    EXPECT_EQ(s.threads, r.threads);
    EXPECT_EQ(s.above_processors, r.above);
    EXPECT_EQ(s.beyond_range, r.beyond_range);
    // Stops the test on a mismatch, as the block below dereferences both optionals.
    ASSERT_EQ(s.unusable.has_value(), r.unusable.has_value());
    if (s.unusable) {
      EXPECT_EQ(s.unusable->value, *r.unusable);
      EXPECT_EQ(s.unusable->used, r.threads);
    }
  }
}

TEST(ResolveThreads, ZeroMeansEveryProcessorAndNoMoreThreadsThanParts) {
  const unsigned all = platform::usable_processors();
  // The first row expects this very figure, so a count of 0 has to be ruled out here.
  ASSERT_GE(all, 1U);
  struct row {
    unsigned requested;
    std::size_t parts;
    unsigned threads;
  };
  // static_cast<std::size_t>(-1) is the largest size, so in that row the parts never limit the
  // threads.
  const row rows[] = {
      {0, static_cast<std::size_t>(-1), all},
      {0, 1, 1},
      {1, 100, 1},
      {4, 100, 4},
      {4, 4, 4},
      {4, 3, 3},  // more threads than parts
      {4, 0, 1},  // no part: still the calling thread
      {1000, 7, 7},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.requested << " threads for " << r.parts << " parts");
    EXPECT_EQ(resolve_threads(r.requested, r.parts), r.threads);
  }
}

TEST(Slicing, CountsSlicesOnBothSidesOfEachEdge) {
  struct row {
    std::size_t count;
    std::size_t length;
    unsigned threads;
    std::size_t slices;
  };
  // With more than one thread the count is count / length rounded up: 9 points in slices of 4 give
  // 3.
  const row rows[] = {
      {0, 4, 3, 0},     // nothing to fill
      {1, 4, 3, 1},     //
      {4, 4, 3, 1},     // one whole slice
      {5, 4, 3, 2},     // one point more starts a second
      {8, 4, 3, 2},     //
      {9, 4, 3, 3},     //
      {1000, 4, 1, 1},  // one thread: one slice, whatever the length
      {3, 0, 3, 3},     // length 0 taken as 1
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << " points, slices of " << r.length << ", "
                                    << r.threads << " threads");
    EXPECT_EQ(slice_count(r.count, r.length, r.threads), r.slices);
  }
}

TEST(Slicing, ForEachSliceCoversTheRangeOnceInConsecutiveSlices) {
  struct row {
    std::size_t count;
    std::size_t length;
    unsigned threads;
  };
  for (const row r : {row{0, 4, 3}, row{4, 4, 3}, row{5, 4, 3}, row{1001, 10, 4}, row{1001, 10, 1},
                      row{7, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << r.count << " points, slices of " << r.length << ", "
                                    << r.threads << " threads");
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    platform::for_each_slice(r.count, r.length, r.threads, [&](std::size_t begin, std::size_t end) {
      const std::lock_guard lock(mutex);
      seen.emplace_back(begin, end);
    });
    // No two slices should share a begin, so sorting the pairs puts them in range order.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), slice_count(r.count, r.length, r.threads));
    std::size_t next = 0;
    for (const auto& [begin, end] : seen) {
      // A gap makes begin larger than next, an overlap or a repeated slice makes it smaller.
      EXPECT_EQ(begin, next);
      // Every slice but the last is a whole slice; one slice is the range.
      if (end != r.count) {
        // For 1001 points in slices of 10 on 4 threads, this holds 100 slices to 10 points and
        // leaves the last with 1.
        EXPECT_EQ(end - begin, std::max<std::size_t>(r.length, 1));
      }
      next = end;
    }
    // Catches a missing tail; for an empty range the loop never runs and next stays 0.
    EXPECT_EQ(next, r.count);
  }
}

}  // namespace

}  // namespace tabfunc
