#include "func/pairwise/pairwise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "pairwise_tables.h"
#include "platform/floating_point.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;
using namespace tabfunc::pairwise_test;

namespace {

// Tables of the kinds that stress the binade form: each gives n points.
using table_maker = std::vector<point> (*)(std::mt19937_64&, std::size_t);

// Ordinates in pairs v, -v with a small rest: the sum keeps coming back
// near zero, through binade after binade.
std::vector<point> cancelling(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i % 2 == 0 ? decimal(rng) : -pts[i - 1].x;
    pts[i].y = i % 2 == 0 ? decimal(rng) * 1e6 : -pts[i - 1].y + decimal(rng) * 1e-9;
  }
  return pts;
}

double wide(std::mt19937_64& rng) {
  return std::ldexp(1 + static_cast<double>(uniform(rng, 0, (std::int64_t{1} << 52) - 1)) * 0x1p-52,
                    static_cast<int>(uniform(rng, -1000, 1000))) *
         (uniform(rng, 0, 1) == 0 ? -1 : 1);
}

std::vector<point> wide_range(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) p = {wide(rng), wide(rng)};
  return pts;
}

std::vector<point> subnormals(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = uniform(rng, 0, 3) == 0 ? decimal(rng) : decimal(rng) * 1e-160;
    p.y = static_cast<double>(uniform(rng, -1000, 1000)) * 0x1p-1074 +
          (uniform(rng, 0, 2) == 0 ? decimal(rng) * 1e-150 : 0);
  }
  return pts;
}

std::vector<point> zeros(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = uniform(rng, 0, 3) == 0 ? decimal(rng) : (uniform(rng, 0, 1) == 0 ? 0.0 : -0.0);
    p.y = uniform(rng, 0, 2) == 0 ? decimal(rng) : (uniform(rng, 0, 1) == 0 ? 0.0 : -0.0);
  }
  return pts;
}

std::vector<point> repeated(std::mt19937_64& rng, std::size_t n) {
  const double values[] = {decimal(rng), decimal(rng), -decimal(rng)};
  std::vector<point> pts(n);
  for (point& p : pts) p = {values[uniform(rng, 0, 2)], values[uniform(rng, 0, 2)]};
  return pts;
}

// Products up to 2^52 whose sums pass 2^53: odd products are then ties.
std::vector<point> whole_numbers(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  const std::int64_t top = std::int64_t{1} << uniform(rng, 10, 26);
  for (point& p : pts) {
    p = {static_cast<double>(uniform(rng, -top, top)),
         static_cast<double>(uniform(rng, -top, top))};
  }
  return pts;
}

std::vector<point> overflowing(std::mt19937_64& rng, std::size_t n) {
  constexpr double specials[] = {HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::max(), 0x1p1000};
  std::vector<point> pts(n);
  for (point& p : pts) {
    p.x = decimal(rng) * 1e150;
    p.y = uniform(rng, 0, 40) == 0 ? specials[uniform(rng, 0, 4)] : decimal(rng) * 1e152;
  }
  return pts;
}

// A first product near 2^52 and then products within 2^-13 of a half-unit:
// the 80-bit rounding makes them ties, which the vector margin must catch.
std::vector<point> near_ties(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  constexpr double xs[] = {1, -1, 2, 3};
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i == 0 ? 1 : xs[uniform(rng, 0, 3)];
    const auto k = static_cast<double>(uniform(rng, -1000, 1000));
    pts[i].y = i == 0 ? 0x1.4p52 : k + 0.5 - (uniform(rng, 0, 1) == 0 ? 0x1p-13 : -0x1p-13);
  }
  return pts;
}

// A sum that walks back and forth over 2^40 and 2^41 in steps of quarter
// units of 2^40's last place: the first product is 2^40, each later row
// adds or takes away 2^40 with its first, and its other products are small.
std::vector<point> binade_edges(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (std::size_t i = 0; i < n; ++i) {
    pts[i].x = i % 2 == 0 && i > 0 ? -1.0 : 1.0;
    pts[i].y = i == 0 ? 0x1p40 : static_cast<double>(uniform(rng, -64, 64)) * 0x1p-14;
  }
  return pts;
}

// A running sum that climbs over a power of two and comes back within one
// batch of the vector kernel (16 chunks of 32 pairs), as it drifts towards
// the edge: ordinates that rise by u for 256 columns and fall by a little
// less for the next 256, a first abscissa that leaves the sum short of the
// edge by some rows' drift, and then rows of the same x = +-1. The edge is
// reached in a row in the middle of the table, where the blocks on other
// threads start from a guess.
std::vector<point> batch_edges(std::mt19937_64& rng, std::size_t n) {
  std::vector<point> pts(n);
  constexpr std::size_t half = 256;
  const double u = static_cast<double>(uniform(rng, 1000, 9999)) / 1000;
  const double v =
      static_cast<double>(std::llround(u * static_cast<double>(uniform(rng, 750, 900)))) / 1000;
  long double row_sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    pts[j].y = (j / half) % 2 == 0 ? u : -v;
    row_sum += pts[j].y;
  }
  const long double edge = std::ldexp(1.0L, static_cast<int>(uniform(rng, 50, 55)));
  const long double short_of_edge =
      row_sum * (static_cast<long double>(uniform(rng, 0, static_cast<std::int64_t>(n))) + 0.5L);
  const double sign = uniform(rng, 0, 1) == 0 ? 1 : -1;
  pts[0].x = static_cast<double>(sign * (edge - short_of_edge) / row_sum);
  for (std::size_t i = 1; i < n; ++i) pts[i].x = sign;
  return pts;
}

const struct {
  const char* name;
  table_maker make;
} kinds[] = {
    {"decimals", decimals},
    {"cancelling", cancelling},
    {"1e-300 to 1e300", wide_range},
    {"subnormals", subnormals},
    {"zeros", zeros},
    {"repeated values", repeated},
    {"whole numbers", whole_numbers},
    {"overflow and non-finite", overflowing},
    {"ties", near_ties},
    {"binade edges", binade_edges},
    {"binade edges within a batch", batch_edges},
};

// Small tables per kind; TABFUNC_PAIRWISE_TABLES=100000 (say) makes it a
// long sweep.
int small_tables() {
  const char* count = std::getenv("TABFUNC_PAIRWISE_TABLES");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 300;
}

}  // namespace

TEST(PairwiseFast, EqualsTheChainOnEveryKindOfTable) {
  std::mt19937_64 rng(20261222);
  std::uint64_t tables = 0;
  std::uint64_t pairs = 0;
  const int small = small_tables();
  // Pairs taken by the vector kernels, kind by kind (the last kind last).
  std::vector<std::uint64_t> fast_by_kind;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    counts seen;
    // Small tables, then 700 and 2100 points; for sums over an edge within a
    // batch, 2048 points on 7 threads in blocks of the size the sum picks.
    const int rounds = small + (kind.make == batch_edges ? 3 : 2);
    for (int round = 0; round < rounds; ++round) {
      const std::size_t large[] = {700, 2100, 2048};
      const std::size_t n =
          round < small ? static_cast<std::size_t>(1 + uniform(rng, 0, 99)) : large[round - small];
      const std::vector<point> pts = kind.make(rng, n);
      const double chain = chain_sum(pts);
      // One thread on either kernel, and threads with blocks of any size.
      counts c;
      options alone;
      alone.avx2 = round % 2 == 0;
      alone.counts_out = &c;
      const double fast = fast_of(pts, alone);
      seen.pairs += c.pairs;
      seen.scalar_pairs += c.scalar_pairs;
      seen.chain_pairs += c.chain_pairs;
      ASSERT_TRUE(same_bits(fast, chain)) << "n=" << n << " round " << round;
      options threaded;
      threaded.threads = round == small + 2 ? 7 : 4;
      threaded.parallel_pairs = 0;
      threaded.avx2 = round % 3 != 0;
      threaded.block_pairs = round >= small ? (round == small + 2 ? 0 : 16384)
                                            : static_cast<std::size_t>(uniform(rng, 1, 300));
      ASSERT_TRUE(same_bits(fast_of(pts, threaded), chain))
          << "n=" << n << " round " << round << " blocks of " << threaded.block_pairs;
      ++tables;
      pairs += pts.size() * pts.size();
    }
    const std::uint64_t fast = seen.pairs - seen.scalar_pairs - seen.chain_pairs;
    fast_by_kind.push_back(fast);
    std::printf(
        "  %-28s %10llu pairs: %6.3f%% by the vector kernels, %6.3f%% one at a time, %6.3f%% as "
        "the chain\n",
        kind.name, static_cast<unsigned long long>(seen.pairs),
        100.0 * static_cast<double>(fast) / static_cast<double>(seen.pairs),
        100.0 * static_cast<double>(seen.scalar_pairs) / static_cast<double>(seen.pairs),
        100.0 * static_cast<double>(seen.chain_pairs) / static_cast<double>(seen.pairs));
  }
  std::uint64_t all_fast = 0;
  for (const std::uint64_t f : fast_by_kind) all_fast += f;
  std::printf(
      "  %llu tables, %llu pairs, each summed three ways; of the pairs the vector kernels took, "
      "%.2f%% are of sums climbing over an edge within a batch\n",
      static_cast<unsigned long long>(tables), static_cast<unsigned long long>(pairs),
      100.0 * static_cast<double>(fast_by_kind.back()) / static_cast<double>(all_fast));
}

namespace {

// Tables made by formula alone, so that every build makes the same ones.
std::vector<point> ref_decimals() {
  return table_of(300, [](int i) {
    return point{static_cast<double>((i * 7919) % 200000 - 100000) / 100,
                 static_cast<double>((i * 104729L) % 2000000 - 1000000) / 1000};
  });
}
std::vector<point> ref_whole() {
  return table_of(257, [](int i) {
    return point{static_cast<double>((i * 7919) % (1 << 21) - (1 << 20)),
                 static_cast<double>((i * 104729) % (1 << 27) - (1 << 26))};
  });
}
std::vector<point> ref_near_ties() {
  return table_of(200, [](int i) {
    constexpr double xs[] = {1, -1, 2, 3};
    return point{
        i == 0 ? 1 : xs[i % 4],
        i == 0 ? 0x1.4p52 : (i * 37 % 2001 - 1000) + 0.5 + (i % 3 == 0 ? 0x1p-13 : -0x1p-13)};
  });
}
std::vector<point> ref_edges() {
  return table_of(150, [](int i) {
    return point{i == 0 ? 1.0 / 150 : (i * 7 % 3 == 0 ? -1.0 : 1.0),
                 i == 0 ? 0x1p40 : (i * 37 % 129 - 64) * 0x1p-14};
  });
}
// The sum climbs over 2^53 and back within batches of the vector kernel,
// after a first row that brings it just short of the edge.
std::vector<point> ref_batch_edge() {
  return table_of(2048, [](int i) {
    return point{i == 0 ? 10434274046482.0 : 1.0, (i / 256) % 2 == 0 ? 5.034 : -4.191};
  });
}
std::vector<point> ref_wide() {
  return table_of(120, [](int i) {
    return point{std::ldexp(1 + i / 1024.0, (i * 37) % 900 - 450) * (i % 2 == 0 ? 1 : -1),
                 std::ldexp(1 + i / 512.0, (i * 53) % 900 - 450)};
  });
}
std::vector<point> ref_subnormal() {
  return table_of(100, [](int i) {
    return point{std::ldexp(1 + i / 256.0, -560 - i % 7),
                 std::ldexp((i % 5) - 2 + i / 1000.0, -500)};
  });
}

}  // namespace

TEST(PairwiseFast, ReferenceTablesGiveTheChainsPinnedResult) {
  // The chain's results, which differ from the product of the two sums
  // (given beside them) in the last bits: the order of the sum is the point.
  const struct {
    const char* name;
    std::vector<point> pts;
    double chain;
    double product_of_sums;
  } cases[] = {
      {"decimals", ref_decimals(), 0x1.9cc46be66672dp+22, 0x1.9cc46be666667p+22},
      {"whole numbers past 2^53, ties", ref_whole(), 0x1.b85aa8da95cbp+56, 0x1.b85aa8da95cp+56},
      {"products within 2^-13 of a half", ref_near_ties(), 0x1.387ffffffde3ap+60,
       0x1.387ffffffde26p+60},
      {"a sum walking over 2^40", ref_edges(), 0x1.980da740da72ep+45, 0x1.980da740da71dp+45},
      {"a sum over 2^53 and back within a batch", ref_batch_edge(), 0x1.00000000ffd5dp+53,
       0x1.0000000057be5p+53},
      {"2^-450 to 2^450", ref_wide(), -0x1.630e4e2c78a5fp+843, -0x1.630e4e2c78a6p+843},
      {"subnormal sums", ref_subnormal(), 0x0.00000002b2f87p-1022, 0x0.00000002b2f93p-1022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(chain_sum(c.pts), c.chain));
    EXPECT_FALSE(exact_sum(c.pts));
    EXPECT_TRUE(same_bits(product_sum(c.pts, {}).value(), c.chain));
    long double sx = 0;
    long double sy = 0;
    for (const point& p : c.pts) {
      sx += p.x;
      sy += p.y;
    }
    EXPECT_TRUE(same_bits(static_cast<double>(sx * sy), c.product_of_sums));
    // Alone, and on threads with blocks of a few sizes and of the size the
    // sum picks itself.
    const struct {
      unsigned threads;
      std::size_t block;
    } runs[] = {{1, 0}, {3, 97}, {3, 1000}, {7, 0}};
    for (const bool avx2 : {false, true}) {
      for (const auto& run : runs) {
        options o;
        o.threads = run.threads;
        o.avx2 = avx2;
        o.block_pairs = run.block;
        o.parallel_pairs = 0;
        EXPECT_TRUE(same_bits(fast_of(c.pts, o), c.chain))
            << "avx2 " << avx2 << ", " << run.threads << " threads, blocks of " << run.block;
      }
    }
  }
}

namespace {

// Runs `work` with the x87 control word and MXCSR given, and restores the
// program's own.
template <class Work>
void with_floating_point(std::uint16_t x87, std::uint32_t sse, Work work) {
  __asm__ volatile("fldcw %0" : : "m"(x87));
  _mm_setcsr(sse);
  work();
  platform::setup_floating_point();
}

}  // namespace

TEST(PairwiseFast, RunsTheChainUnderAnyOtherFloatingPointState) {
  const struct {
    const char* name;
    std::uint16_t x87;
    std::uint32_t sse;
  } states[] = {
      {"53-bit x87 precision", 0x027F, platform::sse_control_word},
      {"x87 rounding toward zero", 0x0F7F, platform::sse_control_word},
      {"SSE flush to zero and denormals as zero", platform::x87_control_word, 0x9FC0},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    for (const std::vector<point>& pts : {ref_decimals(), ref_near_ties(), ref_subnormal()}) {
      double chain = 0;
      double fast = 0;
      with_floating_point(state.x87, state.sse, [&] {
        chain = chain_sum(pts);
        fast = fast_of(pts, {});
      });
      EXPECT_TRUE(same_bits(fast, chain));
    }
  }
}

namespace {

double nan_of(std::uint64_t bits) {
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

// A NaN gives the bits of the chain in the 80-bit format: each coordinate
// widened first (a signalling NaN comes out quiet), and of two NaNs the one
// of the larger significand. fast_sum, alone and on threads, gives exactly
// those, and so does the chain however its steps are compiled.
TEST(PairwiseFast, GivesTheChainsNaNBitForBit) {
  const double quiet = nan_of(0xfff8000000000000);
  const double signalling = nan_of(0xfff6fe7c00000000);
  const double positive = nan_of(0x7ff0000000000001);
  std::vector<point> long_table = decimal_table(80);
  long_table[37].y = signalling;
  long_table[52].x = quiet;
  const struct {
    const char* name;
    std::vector<point> pts;
    std::uint64_t chain;
  } cases[] = {
      {"a quiet x and a signalling y", {{quiet, signalling}}, 0xfffefe7c00000000},
      {"a signalling x and a quiet y", {{signalling, quiet}}, 0xfffefe7c00000000},
      {"a signalling y alone", {{2, signalling}}, 0xfffefe7c00000000},
      {"a positive signalling x", {{positive, 1.5}}, 0x7ff8000000000001},
      {"two NaNs among 80 decimals", long_table, 0xfffefe7c00000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(chain_sum(c.pts), nan_of(c.chain)));
    EXPECT_TRUE(same_bits(product_sum(c.pts, {}).value(), nan_of(c.chain)));
    for (const bool avx2 : {false, true}) {
      options o;
      o.avx2 = avx2;
      EXPECT_TRUE(same_bits(fast_of(c.pts, o), nan_of(c.chain))) << "avx2 " << avx2;
      o.threads = 3;
      o.block_pairs = 5;
      o.parallel_pairs = 0;
      EXPECT_TRUE(same_bits(fast_of(c.pts, o), nan_of(c.chain))) << "threads, avx2 " << avx2;
    }
  }
}

// The product of the sums is taken only where every partial sum of the chain
// is exact: the unit of the products at or above the least subnormal, and
// sum|x| * sum|y| at most 2^53 units. Just past each edge the chain rounds.
TEST(PairwiseExact, TakesTheProductOfTheSumsOnlyWithinItsEdges) {
  const struct {
    const char* name;
    std::vector<point> pts;
    bool exact;
    double chain;
  } cases[] = {
      {"products of 2^-1074", {{0x1p-537, 0x1p-537}, {0x1p-537, 0x1p-537}}, true, 0x1p-1072},
      // Each product 2^-1075 is a tie that rounds to 0; the product of the
      // sums would be 2^-1073.
      {"products of 2^-1075", {{0x1p-537, 0x1p-538}, {0x1p-537, 0x1p-538}}, false, 0},
      {"2 * (2^52 - 1 + 1): 2^53 units", {{1, 0x1p52 - 1}, {1, 1}}, true, 0x1p53},
      // 2^52 + 1 + 2^52 is a tie at 2^53 + 1; the product of the sums
      // would be 2^53 + 2.
      {"2 * (2^52 + 1): past 2^53 units", {{1, 0x1p52}, {1, 1}}, false, 0x1p53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bits(chain_sum(c.pts), c.chain));
    EXPECT_EQ(exact_sum(c.pts).has_value(), c.exact);
    EXPECT_TRUE(same_bits(product_sum(c.pts, {}).value(), c.chain));
  }
}
