#include "func/pairwise/blocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/pairwise/pairwise.h"
#include "pairwise_tables.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;
using namespace tabfunc::pairwise_test;

namespace {

// Runs that the progress and stop tests repeat: alone, and on three threads.
struct run_kind {
  const char* name;
  unsigned threads;
};
constexpr run_kind alone_and_threaded[] = {{"alone", 1}, {"on three threads", 3}};

// Blocks of 7 pairs: far fewer pairs than between two reports, so that the
// last block ends between reports.
options run_options(const run_kind& run) {
  options o;
  o.threads = run.threads;
  o.parallel_pairs = 0;
  o.block_pairs = 7;
  return o;
}

}  // namespace

TEST(PairwiseFast, ReportsProgressFromNoneToAllPairs) {
  const std::vector<point> pts = decimal_table(300);
  const std::uint64_t total = std::uint64_t{300} * 300;
  for (const run_kind& run : alone_and_threaded) {
    SCOPED_TRACE(run.name);
    std::vector<std::uint64_t> reports;
    options o = run_options(run);
    o.progress = [&](std::uint64_t done, std::uint64_t of) {
      EXPECT_EQ(of, total);
      reports.push_back(done);
    };
    ASSERT_TRUE(same_bits(fast_of(pts, o), chain_sum(pts)));
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0u);
    EXPECT_EQ(reports.back(), total);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
}

TEST(PairwiseFast, StopsWhenAskedAndSumsAgainAfterwards) {
  const std::vector<point> pts = decimal_table(300);
  const std::uint64_t total = std::uint64_t{300} * 300;
  const double chain = chain_sum(pts);
  for (const run_kind& run : alone_and_threaded) {
    // Asked at the first report, before any pair, and halfway.
    for (const std::uint64_t at : {std::uint64_t{0}, total / 2}) {
      SCOPED_TRACE(std::string(run.name) + ", asked at " + std::to_string(at));
      std::atomic<bool> stop{false};
      int reports_after_stop = 0;
      options o = run_options(run);
      o.stop = &stop;
      o.progress = [&](std::uint64_t done, std::uint64_t) {
        if (stop) ++reports_after_stop;
        if (done >= at) stop = true;
      };
      EXPECT_FALSE(fast_sum(pts, o));
      // The next block looks at the request: no more progress, and no final
      // report.
      EXPECT_EQ(reports_after_stop, 0);
      stop = false;
      o.progress = {};
      EXPECT_TRUE(same_bits(fast_of(pts, o), chain));
    }
  }
}
