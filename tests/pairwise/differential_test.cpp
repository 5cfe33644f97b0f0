// The fast sum against the chain, bit for bit, over tables made to reach
// every check of the kernels: products near the limit each margin is trusted
// up to, on both sides; residuals just below and above a half; non-finite
// and NaN values at every position of a chunk; zeros of both signs; whole
// and fractional abscissae; every size up to past two chunks and sizes of a
// few thousand points. Each table is summed by either unit, forced in turn,
// and some on threads. A quick slice with a fixed seed runs in the suite;
// TABFUNC_PAIRWISE_SWEEP=N runs N more tables of random sizes (label sweep).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/pairwise/kernel.h"
#include "func/pairwise/pairwise.h"
#include "pairwise_tables.h"
#include "platform/cpu_features.h"
#include "test_util.h"

using namespace tabfunc;
using namespace tabfunc::pairwise;
using namespace tabfunc::pairwise_test;

namespace {

using rng_type = std::mt19937_64;

template <std::size_t size>
double one_of(rng_type& rng, const double (&values)[size]) {
  return values[uniform(rng, 0, static_cast<std::int64_t>(size) - 1)];
}

double random_sign(rng_type& rng) { return uniform(rng, 0, 1) == 0 ? 1.0 : -1.0; }

// A double in [1, 2) with random significand bits.
double full_significand(rng_type& rng) {
  return 1 + static_cast<double>(uniform(rng, 0, (std::int64_t{1} << 52) - 1)) * 0x1p-52;
}

// The chain's running sum, row by row, as a table is built: where the rows
// to come start from.
class running_chain {
 public:
  explicit running_chain(std::span<const double> ys) : ys_(ys) {}

  void add_row(double x) {
    for (const double y : ys_) s_ = static_cast<double>(s_ + static_cast<long double>(x) * y);
  }

  /// e with 2^e <= |s| < 2^(e+1); nullopt where s is zero, subnormal or
  /// not finite.
  std::optional<int> binade() const {
    if (!std::isnormal(s_)) return std::nullopt;
    return std::ilogb(s_);
  }

 private:
  std::span<const double> ys_;
  double s_ = 0;
};

// The abscissa of a first row that takes the sum to about 1.5 * 2^e.
double first_row_to(int e, std::span<const double> ys) {
  long double sum = 0;
  for (const double y : ys) sum += y;
  if (sum == 0) return 1;
  return static_cast<double>(std::ldexp(1.5L, e) / sum);
}

std::vector<point> with_abscissae(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<point> pts(ys.size());
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {xs[i], ys[i]};
  return pts;
}

// Ordinates of full significands and both signs up to a power of two that
// one of them reaches. After a first row that takes the sum into a binade,
// each row's abscissa puts |a| * y_max (a = x in units of the running sum's
// last place, kernel.h) at one of the limits a margin is trusted up to,
// 2^40, 2^47 or 2^50, a little below or above it; the abscissa's low bits
// are random, so that the 80-bit products round.
std::vector<point> near_margin_limits(rng_type& rng, std::size_t n) {
  const double y_max = std::ldexp(1.0, static_cast<int>(uniform(rng, -30, 30)));
  std::vector<double> ys(n);
  for (double& y : ys) y = random_sign(rng) * y_max * full_significand(rng) / 2;
  ys[static_cast<std::size_t>(uniform(rng, 0, static_cast<std::int64_t>(n) - 1))] =
      random_sign(rng) * y_max;
  std::vector<double> xs(n);
  xs[0] = first_row_to(static_cast<int>(uniform(rng, -200, 200)), ys);
  running_chain chain(ys);
  chain.add_row(xs[0]);
  constexpr double limits[] = {plain_product_bound, fma_narrow_bound, fma_product_bound};
  for (std::size_t i = 1; i < n; ++i) {
    const std::optional<int> e = chain.binade();
    if (!e) {
      xs[i] = decimal(rng);
    } else {
      // 1 +- 2^-m, and random bits below those that decide the side.
      const int m = static_cast<int>(uniform(rng, 1, 50));
      const double side = random_sign(rng);
      const double low = std::ldexp(full_significand(rng) - 1, -m - 2);
      const double factor = 1 + side * std::ldexp(1.0, -m) + side * low;
      xs[i] = random_sign(rng) * std::ldexp(one_of(rng, limits) * factor / y_max, *e - 52);
    }
    chain.add_row(xs[i]);
  }
  return with_abscissae(xs, ys);
}

// Products a * y of 2^49 to 2^50 units of the running sum's last place
// whose distance to a half lies between the two FMA margins, 2^-12 + 2^-16
// and 2^-12 + 2^-14 (the wide margin is 2^-12 + 2^-13): the 80-bit product,
// on a grid of 2^-14 there, rounds to 2^-12 from the half, which the
// rounding to 1/2048 makes a tie. Only the wide margin refuses them. With
// a = 1 + 2^-26 and y = Y / 8, a * y = Y (2^26 + 1) / 2^29, so the low 29
// bits of Y, solved for, place the fraction. Ordinates alternate in sign
// and the rows in sign of x, so that the sum stays in its binade a while.
std::vector<point> between_fma_margins(rng_type& rng, std::size_t n) {
  constexpr std::uint64_t low = std::uint64_t{1} << 29;
  // (2^26 + 1) (1 - 2^26) = 1 - 2^52: the inverse modulo 2^29.
  constexpr std::uint64_t inverse = (low + 1 - (std::uint64_t{1} << 26)) % low;
  std::vector<double> ys(n);
  for (std::size_t j = 0; j < n; ++j) {
    const auto distance = static_cast<std::uint64_t>(
        (std::int64_t{1} << 17) + (std::int64_t{1} << 13) + uniform(rng, 1, (1 << 13) - 1));
    const std::uint64_t fraction =
        uniform(rng, 0, 1) == 0 ? (low / 2) - distance : (low / 2) + distance;
    const std::uint64_t y_low = fraction * inverse % low;
    const auto y_high = static_cast<std::uint64_t>(uniform(rng, 1 << 23, (1 << 24) - 2));
    ys[j] = (j % 2 == 0 ? 1 : -1) * std::ldexp(static_cast<double>(y_high * low + y_low), -3);
  }
  const int e = static_cast<int>(uniform(rng, -200, 200));
  const double x = std::ldexp(1 + 0x1p-26, e - 52);
  std::vector<double> xs(n);
  xs[0] = first_row_to(e, ys);
  for (std::size_t i = 1; i < n; ++i) xs[i] = i % 2 == 0 ? x : -x;
  return with_abscissae(xs, ys);
}

// Rows of x = +-1 (now and then +-2) after a first row that takes the sum
// into a binade, and ordinates whose products are a whole number and a half
// of the binade's last place, give or take a distance on either side of
// the margins: ties of the 80-bit grid, and products just inside and just
// outside each kernel's trust.
std::vector<point> near_halves(rng_type& rng, std::size_t n) {
  constexpr double distances[] = {0,
                                  0x1p-14,
                                  0x1p-13,
                                  0x1p-12 - 0x1p-24,
                                  0x1p-12,
                                  0x1p-12 + 0x1p-24,
                                  0x1.1p-12 - 0x1p-30,
                                  0x1.1p-12 + 0x1p-30,
                                  0x1.8p-12 - 0x1p-30,
                                  0x1.8p-12 + 0x1p-30,
                                  0x1p-11 - 0x1p-30,
                                  0x1p-11 + 0x1p-30,
                                  0x1p-10,
                                  0.25};
  const int e = static_cast<int>(uniform(rng, -300, 300));
  const double unit = std::ldexp(1.0, e - 52);
  std::vector<double> ys(n);
  for (double& y : ys) {
    const auto whole = static_cast<double>(uniform(rng, 0, std::int64_t{1} << 20));
    y = (whole + 0.5 + random_sign(rng) * one_of(rng, distances)) * unit;
  }
  std::vector<double> xs(n);
  xs[0] = first_row_to(e, ys);
  for (std::size_t i = 1; i < n; ++i) xs[i] = random_sign(rng) * (uniform(rng, 0, 3) == 0 ? 2 : 1);
  return with_abscissae(xs, ys);
}

// A table whose first row climbs steadily, so that past its first hundred
// columns or so the AVX2 scan takes whole chunks, and whose later rows have
// negative abscissae, so that an infinite ordinate missed in the first row
// turns the chain's NaN (+inf - inf) into -inf; with an infinite or NaN
// value somewhere that matters to a chunk: in the first vector, in the
// middle, at the last lane, past the first hundred columns, or anywhere; as
// an ordinate or as a row's abscissa, once or twice.
std::vector<point> non_finite_at(rng_type& rng, std::size_t n) {
  constexpr double specials[] = {HUGE_VAL, -HUGE_VAL, HUGE_VAL,
                                 std::numeric_limits<double>::quiet_NaN()};
  std::vector<point> pts(n);
  for (point& p : pts) p = {-std::fabs(decimal(rng)), 1 + std::fabs(decimal(rng)) / 1000};
  pts[0].x = std::fabs(pts[0].x);
  const auto last = static_cast<std::int64_t>(n) - 1;
  const auto chunk = static_cast<std::int64_t>(chunk_pairs);
  // An infinite ordinate past the first few hundred columns in every table
  // that has them, and anything anywhere.
  const std::int64_t past = std::max(last, 8 * chunk);
  if (last > 8 * chunk) pts[static_cast<std::size_t>(uniform(rng, 8 * chunk, past))].y = HUGE_VAL;
  if (last > 8 * chunk && uniform(rng, 0, 2) != 0) return pts;
  const std::int64_t positions[] = {uniform(rng, 0, 3), uniform(rng, 4, 7),
                                    uniform(rng, chunk / 2 - 2, chunk / 2 + 2),
                                    uniform(rng, chunk - 4, chunk - 1), uniform(rng, 0, last)};
  const std::int64_t at =
      positions[uniform(rng, 0, static_cast<std::int64_t>(std::size(positions)) - 1)];
  point& p = pts[static_cast<std::size_t>(std::min(last, at))];
  (uniform(rng, 0, 3) == 0 ? p.x : p.y) = one_of(rng, specials);
  return pts;
}

// Zeros of both signs among whole and fractional values.
std::vector<point> signed_zeros(rng_type& rng, std::size_t n) {
  const auto value = [&rng] {
    switch (uniform(rng, 0, 3)) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return static_cast<double>(uniform(rng, -1000, 1000));
      default: return decimal(rng);
    }
  };
  std::vector<point> pts(n);
  for (point& p : pts) p = {value(), value()};
  return pts;
}

// Whole abscissae (a grid's, say) with fractional ordinates, and the other
// way round.
std::vector<point> whole_abscissae(rng_type& rng, std::size_t n) {
  std::vector<point> pts(n);
  const std::int64_t start = uniform(rng, -1000, 1000);
  for (std::size_t i = 0; i < n; ++i)
    pts[i] = {static_cast<double>(start) + static_cast<double>(i), decimal(rng)};
  return pts;
}

std::vector<point> fractional_abscissae(rng_type& rng, std::size_t n) {
  std::vector<point> pts(n);
  for (point& p : pts) p = {decimal(rng), static_cast<double>(uniform(rng, -100000, 100000))};
  return pts;
}

using table_maker = std::vector<point> (*)(rng_type&, std::size_t);

const struct {
  const char* name;
  table_maker make;
} kinds[] = {
    {"products near a margin's limit", near_margin_limits},
    {"residuals near a half", near_halves},
    {"products between the FMA margins", between_fma_margins},
    {"non-finite and NaN values", non_finite_at},
    {"signed zeros", signed_zeros},
    {"whole abscissae", whole_abscissae},
    {"fractional abscissae", fractional_abscissae},
};

// Sums `pts` by each unit alone, and where `threaded` on three threads in
// blocks of `block_pairs` (0: the size the sum picks), and compares each
// with the chain bit for bit; adds the pairs the vector kernels took alone
// to `fast`.
void expect_the_chain(const std::vector<point>& pts, bool threaded, std::size_t block_pairs,
                      const std::string& what, std::uint64_t& fast) {
  const double chain = chain_sum(pts);
  for (const bool avx2 : {false, true}) {
    counts c;
    options o;
    o.threads = 1;
    o.avx2 = avx2;
    o.counts_out = &c;
    ASSERT_TRUE(same_bits(fast_of(pts, o), chain))
        << what << (avx2 ? ", AVX2 unit" : ", plain unit");
    fast += c.pairs - c.scalar_pairs - c.chain_pairs;
    if (!threaded) continue;
    o.counts_out = nullptr;
    o.threads = 3;
    o.parallel_pairs = 0;
    o.block_pairs = block_pairs;
    ASSERT_TRUE(same_bits(fast_of(pts, o), chain))
        << what << (avx2 ? ", AVX2 unit" : ", plain unit") << ", 3 threads in blocks of "
        << block_pairs;
  }
}

std::string describe(const char* kind, std::size_t n, std::uint64_t seed) {
  return std::string(kind) + ", n=" + std::to_string(n) + ", seed " + std::to_string(seed);
}

}  // namespace

// Every size from 1 to past two chunks for each kind, then sizes on either
// side of the chunk's multiples and a few thousand points, each kind in
// turn. Tables of the kinds made for the kernels must reach them.
TEST(PairwiseDifferential, FastSumIsTheChainOnTablesThatReachEveryKernelCheck) {
  // Two kinds at each size in turn, every kind at 1,000 points.
  constexpr std::size_t large[] = {95,  96,  97,  127, 128,  129,  255, 256,
                                   257, 511, 512, 513, 1000, 2048, 2100};
  std::uint64_t seed = 20270102;
  std::uint64_t fast[std::size(kinds)] = {};
  std::size_t next = 0;
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    for (std::size_t n = 1; n <= 2 * chunk_pairs + 8; ++n) {
      rng_type rng(++seed);
      expect_the_chain(kinds[k].make(rng, n), n % 5 == 0,
                       static_cast<std::size_t>(uniform(rng, 1, 64)),
                       describe(kinds[k].name, n, seed), fast[k]);
      if (HasFatalFailure()) return;
    }
  }
  // Each kind at a few sizes where the scan's chunks come in batches.
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    for (int t = 0; t < (kinds[k].make == non_finite_at ? 12 : 6); ++t) {
      rng_type rng(++seed);
      const auto n = static_cast<std::size_t>(uniform(rng, 256, 520));
      expect_the_chain(kinds[k].make(rng, n), t == 0, 0, describe(kinds[k].name, n, seed), fast[k]);
      if (HasFatalFailure()) return;
    }
  }
  for (const std::size_t n : large) {
    for (std::size_t times = n == 1000 ? std::size(kinds) : 2; times > 0; --times) {
      const std::size_t k = next++ % std::size(kinds);
      rng_type rng(++seed);
      expect_the_chain(kinds[k].make(rng, n), n >= 512, n == 2048 ? 0 : n * 7,
                       describe(kinds[k].name, n, seed), fast[k]);
      if (HasFatalFailure()) return;
    }
  }
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    std::printf("  %-32s %10llu pairs by the vector kernels\n", kinds[k].name,
                static_cast<unsigned long long>(fast[k]));
  }
  if (!platform::has_avx2_fma()) {
    std::printf("  no AVX2 and FMA here: both units are the plain one\n");
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_GT(fast[k], 0U) << kinds[k].name << " never reach the kernels";
  }
}

// TABFUNC_PAIRWISE_SWEEP=N: N tables of random kinds and sizes, most of
// them small, some up to 4,000 points; minutes for N = 20,000 in a Debug
// build. A failure names the seed of its table.
TEST(PairwiseSweep, FastSumIsTheChainOnManyTables) {
  const char* count = std::getenv("TABFUNC_PAIRWISE_SWEEP");
  if (count == nullptr || std::atoi(count) <= 0) {
    GTEST_SKIP() << "a long sweep: TABFUNC_PAIRWISE_SWEEP=20000 (tables) runs it";
  }
  const int tables = std::atoi(count);
  std::uint64_t fast = 0;
  for (int t = 0; t < tables; ++t) {
    const std::uint64_t seed = 1000000 + static_cast<std::uint64_t>(t);
    rng_type rng(seed);
    const auto& kind = kinds[uniform(rng, 0, static_cast<std::int64_t>(std::size(kinds)) - 1)];
    const auto n = static_cast<std::size_t>(uniform(rng, 0, 9) == 0 ? uniform(rng, 200, 4000)
                                                                    : uniform(rng, 1, 200));
    expect_the_chain(kind.make(rng, n), uniform(rng, 0, 3) == 0,
                     static_cast<std::size_t>(uniform(rng, 0, 2000)), describe(kind.name, n, seed),
                     fast);
    if (HasFatalFailure()) return;
  }
  std::printf("  %d tables, each summed by both units; %llu pairs by the vector kernels\n", tables,
              static_cast<unsigned long long>(fast));
}
