// Compares format_number, and its fast path on its own, with the general path
// (std::to_chars plus the exponent widening) on a great many doubles.
//
// TABFUNC_SWEEP_COUNT sets roughly how many values are compared in all; the
// default is a quick run of a few million. At 520000000 or more, the midpoint
// neighbourhoods (and from 20000000 the whole numbers below 10^6) are covered
// completely rather than sampled. TABFUNC_SWEEP_SEED changes the random values.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "number/number_format.h"
#include "number/number_format_fast.h"
#include "platform/floating_point.h"

namespace {

using u64 = std::uint64_t;
using tabfunc::exponent_width;
using tabfunc::number_format;

// ---------------------------------------------------------------- settings

u64 setting(const char* name, u64 fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

/// About how many values the whole sweep compares.
u64 total_budget() { return setting("TABFUNC_SWEEP_COUNT", 4'000'000); }

u64 base_seed() { return setting("TABFUNC_SWEEP_SEED", 20240611); }

/// The share of the budget one category gets, in percent. The shares below add
/// up to 100.
u64 share(u64 percent) { return std::max<u64>(1, total_budget() / 100 * percent); }

// ---------------------------------------------------------------- one comparison

/// The range the fast path promises to handle itself (see number_format_fast.h).
bool fast_path_must_take(double v) {
  const double a = std::fabs(v);
  if (a == 0 || std::isinf(a) || std::isnan(a)) return true;
  return a >= std::ldexp(1.0, -73) && a < std::ldexp(1.0, 64);
}

constexpr std::size_t buffer_size = 64;
constexpr char untouched_byte = '#';

bool untouched_from(const char* buf, const char* from) {
  return std::all_of(from, buf + buffer_size, [](char c) { return c == untouched_byte; });
}

struct tally {
  u64 compared = 0;
  u64 fast = 0;
  u64 failed = 0;
  std::vector<std::string> failures;  // the first few, for the report

  void add(const tally& other) {
    compared += other.compared;
    fast += other.fast;
    failed += other.failed;
    for (const std::string& f : other.failures) {
      if (failures.size() < 10) failures.push_back(f);
    }
  }
};

std::string describe(double v, number_format fmt, const char* want, const char* want_end,
                     const char* got, const char* got_end, const char* what) {
  char exact[64];
  std::snprintf(exact, sizeof exact, "%a", v);
  return std::string(exact) + " (exponent_digits " + std::to_string(fmt.exponent_digits()) +
         "): general '" + std::string(want, want_end) + "', " + what + " '" +
         (got_end == nullptr ? std::string("(declined)") : std::string(got, got_end)) + "'";
}

/// Formats v both ways and records whether they agree, whether the fast path
/// took the value when it must, and whether anything was written past the end.
void check(double v, number_format fmt, tally& t) {
  char want[buffer_size];
  char got[buffer_size];
  char fast[buffer_size];
  std::memset(got, untouched_byte, buffer_size);
  std::memset(fast, untouched_byte, buffer_size);
  const char* want_end = tabfunc::format_number_general(want, v, fmt);
  const char* got_end = tabfunc::format_number(got, v, fmt);
  const char* fast_end = tabfunc::try_format_number_fast(fast, v, fmt.exponent_digits());

  const auto want_size = static_cast<std::size_t>(want_end - want);
  auto same = [&](const char* buf, const char* end) {
    return static_cast<std::size_t>(end - buf) == want_size &&
           std::memcmp(buf, want, want_size) == 0 && untouched_from(buf, end);
  };
  ++t.compared;
  std::string failure;
  if (!same(got, got_end)) {
    failure = describe(v, fmt, want, want_end, got, got_end, "format_number");
  } else if (fast_end == nullptr) {
    if (!untouched_from(fast, fast)) {
      failure = describe(v, fmt, want, want_end, fast, nullptr, "fast path wrote, then declined");
    } else if (fast_path_must_take(v)) {
      failure = describe(v, fmt, want, want_end, fast, nullptr, "fast path");
    }
  } else {
    ++t.fast;
    if (!same(fast, fast_end)) failure = describe(v, fmt, want, want_end, fast, fast_end, "fast");
  }
  if (failure.empty()) return;
  ++t.failed;
  if (t.failures.size() < 10) t.failures.push_back(failure);
}

/// Both exponent widths the program uses, alternating with the index so that
/// every category meets both.
number_format format_for(u64 index) {
  return {index % 2 == 0 ? exponent_width::three : exponent_width::two};
}

// ---------------------------------------------------------------- running a category

/// Totals over every category, for the summary main prints.
tally grand_total;
double grand_seconds = 0;

/// Runs `block(index, rng, tally)` for index 0..count-1 on several threads.
/// Work goes out in fixed blocks, each with its own seed, so that the values
/// do not depend on the number of threads.
template <class body>
tally sweep(const char* name, u64 count, body block) {
  constexpr u64 block_size = 1 << 14;
  const u64 blocks = (count + block_size - 1) / block_size;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  std::atomic<u64> next{0};
  std::mutex merge;
  tally total;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < threads; ++w) {
    pool.emplace_back([&] {
      tabfunc::platform::setup_floating_point();
      tally mine;
      for (u64 b = next++; b < blocks; b = next++) {
        std::mt19937_64 rng(base_seed() ^
                            (std::hash<std::string>{}(name) + b * 0x9E3779B97F4A7C15));
        const u64 end = std::min(count, (b + 1) * block_size);
        for (u64 i = b * block_size; i < end; ++i) block(i, rng, mine);
      }
      const std::lock_guard<std::mutex> lock(merge);
      total.add(mine);
    });
  }
  for (std::thread& t : pool) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ sweep    ] %-28s %12llu values, %5.1f%% fast path, %.2f s\n", name,
              static_cast<unsigned long long>(total.compared),
              total.compared == 0
                  ? 0.0
                  : 100.0 * static_cast<double>(total.fast) / static_cast<double>(total.compared),
              seconds);
  grand_total.add(total);
  grand_seconds += seconds;
  return total;
}

void expect_no_failures(const tally& t) {
  EXPECT_EQ(t.failed, 0u) << "of " << t.compared << " values";
  for (const std::string& f : t.failures) ADD_FAILURE() << f;
}

/// The double nearest the decimal `digits`e`exponent`, read as a table file is.
double parse_decimal(u64 digits, int exponent) {
  char text[48];
  char* end = std::to_chars(text, text + 24, digits).ptr;  // 20 digits at most
  *end = 'e';
  end = std::to_chars(end + 1, text + sizeof text, exponent).ptr;
  double v = 0;
  std::from_chars(text, end, v);
  return v;
}

// ---------------------------------------------------------------- categories

// The decades whose midpoints are swept: the fast path's whole range (decimal
// exponents -22 to 19) and two decades beyond it on each side.
constexpr int lowest_decade = -24;
constexpr int highest_decade = 21;
constexpr u64 midpoints_per_decade = 900'000;
constexpr int neighbours = 2;  // ulps on each side of the double nearest a midpoint

// Every double adjacent to a rounding midpoint (N + 1/2) * 10^(x - 5), N a
// six-digit integer: the nearest double and two ulps on each side, so both the
// doubles just below and just above the midpoint are met, and the midpoint
// itself wherever it is exactly a double (an exact tie, e.g. 12345.25 or
// 1234565). N = 999999 gives the carry into the next decade.
TEST(number_format_sweep, midpoint_neighbourhoods) {
  const u64 decades = highest_decade - lowest_decade + 1;
  const u64 midpoints = decades * midpoints_per_decade;
  const u64 per_midpoint = 2 * neighbours + 1;
  const u64 wanted = std::max<u64>(1, share(40) / per_midpoint);
  const u64 stride = std::max<u64>(1, midpoints / wanted);
  const u64 count = midpoints / stride;
  std::printf("[ sweep    ] midpoints: every %llu%s of %llu\n",
              static_cast<unsigned long long>(stride), stride == 1 ? "st (all)" : "th",
              static_cast<unsigned long long>(midpoints));
  const tally t =
      sweep("midpoint neighbourhoods", count, [&](u64 i, std::mt19937_64& rng, tally& out) {
        // A random offset inside each stride keeps sampled runs from always
        // meeting the same residues.
        const u64 m = i * stride + (stride > 1 ? rng() % stride : 0);
        const int x = lowest_decade + static_cast<int>(m / midpoints_per_decade);
        const u64 n = 100'000 + m % midpoints_per_decade;
        // (N + 1/2) * 10^(x - 5) = (10N + 5) * 10^(x - 6)
        double v = parse_decimal(10 * n + 5, x - 6);
        if (m % 2 == 1) v = -v;
        for (int k = 0; k < neighbours; ++k) v = std::nextafter(v, 0.0);
        for (u64 k = 0; k < per_midpoint; ++k) {
          check(v, format_for(m + k), out);
          v = std::nextafter(v, std::copysign(INFINITY, v));
        }
      });
  expect_no_failures(t);
}

// Around every power of ten a double can come near, 10^-324 to 10^308, and
// around the value that rounds up to it, (1 - 5e-7) * 10^x: the changes of
// notation (0.0001 against 9.99999e-05, 999999.5 against 1e+06) and of exponent
// width, and the edges of the fast path's range. Always swept completely.
TEST(number_format_sweep, decade_boundaries) {
  struct edge {
    u64 digits;
    int offset;  // the value is digits * 10^(x + offset)
  };
  const edge edges[] = {{1, 0}, {9999995, -7}, {99999949999, -11}, {99999950001, -11}};
  const int first = -324;
  const int last = 308;
  const u64 ulps = 4;
  const u64 per_power = std::size(edges) * (2 * ulps + 1) * 2;
  const u64 count = static_cast<u64>(last - first + 1) * per_power;
  const tally t = sweep("decade boundaries", count, [&](u64 i, std::mt19937_64&, tally& out) {
    const int x = first + static_cast<int>(i / per_power);
    const u64 r = i % per_power;
    const edge& e = edges[r / ((2 * ulps + 1) * 2)];
    const u64 step = r % ((2 * ulps + 1) * 2);
    double v = parse_decimal(e.digits, x + e.offset);
    if (step % 2 == 1) v = -v;
    const auto away = static_cast<int>(step / 2) - static_cast<int>(ulps);
    const double toward = away < 0 ? 0.0 : std::copysign(INFINITY, v);
    for (int k = 0; k < std::abs(away); ++k) v = std::nextafter(v, toward);
    check(v, format_for(i / 2), out);
  });
  expect_no_failures(t);
}

// Whole numbers: every one below 10^6 (sampled in a quick run) with both signs,
// then random ones of 7 to 19 digits (up to about 10^19, near 2^64).
TEST(number_format_sweep, whole_numbers) {
  const u64 small = 1'000'000;
  const u64 stride = std::max<u64>(1, small / share(5));
  const tally few = sweep("whole numbers below 10^6", small / stride,
                          [&](u64 i, std::mt19937_64& rng, tally& out) {
                            const u64 n = i * stride + (stride > 1 ? rng() % stride : 0);
                            check(static_cast<double>(n), format_for(i), out);
                            check(-static_cast<double>(n), format_for(i + 1), out);
                          });
  expect_no_failures(few);

  const tally many =
      sweep("whole numbers of 7-19 digits", share(5), [](u64 i, std::mt19937_64& rng, tally& out) {
        const int digits = 7 + static_cast<int>(rng() % 13);
        u64 n = rng() % 9 + 1;
        for (int d = 1; d < digits; ++d) n = n * 10 + rng() % 10;
        check(static_cast<double>(n), format_for(i), out);
      });
  expect_no_failures(many);
}

// Uniformly random bit patterns: every exponent, subnormals, infinities and
// nans included, most of them outside the fast path.
TEST(number_format_sweep, random_bit_patterns) {
  const tally t =
      sweep("random bit patterns", share(10), [](u64 i, std::mt19937_64& rng, tally& out) {
        check(std::bit_cast<double>(rng()), format_for(i), out);
      });
  expect_no_failures(t);
}

// Uniform in ranges of the kind table files span, and log-uniform over the
// fast path's whole range.
TEST(number_format_sweep, random_in_ranges) {
  struct range {
    const char* name;
    double low;
    double high;
    bool logarithmic;
  };
  const range ranges[] = {
      {"uniform in [1e-5, 1e7]", 1e-5, 1e7, false},
      {"uniform in [0, 1]", 0, 1, false},
      {"uniform in [-1000, 1000]", -1000, 1000, false},
      {"uniform in [1e6, 1e20]", 1e6, 1e20, false},
      {"log-uniform in [1e-24, 1e21]", -24, 21, true},
      {"log-uniform in [1e-5, 1e7]", -5, 7, true},
  };
  for (const range& r : ranges) {
    const tally t = sweep(r.name, share(4), [&](u64 i, std::mt19937_64& rng, tally& out) {
      std::uniform_real_distribution<double> pick(r.low, r.high);
      const double u = pick(rng);
      check(r.logarithmic ? std::pow(10.0, u) : u, format_for(i), out);
    });
    expect_no_failures(t);
  }
}

// Decimals with a given number of significant digits, read from text as a table
// file is read, both signs.
TEST(number_format_sweep, decimal_text) {
  struct kind {
    const char* name;
    int min_digits;
    int max_digits;
    int min_exponent;  // of the leading digit
    int max_exponent;
    u64 percent;
  };
  const kind kinds[] = {
      {"decimals of 6-10 digits", 6, 10, -6, 8, 6},
      {"decimals of 6-10 digits, wide", 6, 10, -24, 21, 6},
      {"decimals of 1-5 digits", 1, 5, -6, 8, 3},
      {"decimals of 11-17 digits", 11, 17, -24, 21, 2},
  };
  for (const kind& k : kinds) {
    const tally t = sweep(k.name, share(k.percent), [&](u64 i, std::mt19937_64& rng, tally& out) {
      const u64 span = static_cast<u64>(k.max_digits) - static_cast<u64>(k.min_digits) + 1;
      const int digits = k.min_digits + static_cast<int>(rng() % span);
      u64 n = rng() % 9 + 1;
      for (int d = 1; d < digits; ++d) n = n * 10 + rng() % 10;
      const auto exponents =
          static_cast<u64>(static_cast<std::int64_t>(k.max_exponent) - k.min_exponent + 1);
      const int lead = k.min_exponent + static_cast<int>(rng() % exponents);
      const double v = parse_decimal(n, lead - (digits - 1));
      check(i % 4 == 3 ? -v : v, format_for(i / 4), out);
    });
    expect_no_failures(t);
  }
}

// ---------------------------------------------------------------- worked cases

// Cases worth seeing by name, at every exponent width format_number accepts,
// checked against the general path and, for the written-out ones, against the
// text expected.
TEST(number_format_sweep, named_cases) {
  struct named {
    double v;
    const char* three_digit_exponent;  // nullptr: compare with the general path only
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const named cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {nan, "nan"},
      {-nan, "nan"},
      {std::numeric_limits<double>::signaling_NaN(), "nan"},
      {12345.25, "12345.2"},        // exact tie, rounds to the even 2
      {12345.75, "12345.8"},        // exact tie, rounds to the even 8
      {1234565.0, "1.23456e+006"},  // exact tie in a whole number
      {1234575.0, "1.23458e+006"},
      {0.0009765625, "0.000976562"},  // 2^-10: exact tie at the smallest fixed exponent
      {999999.5, "1e+006"},           // tie carried into the next decade
      {999999.4999999999, "999999"},
      {9.999995, "10"},  // the nearest double lies above the midpoint
      {0.0001, "0.0001"},
      {9.99999e-05, "9.99999e-005"},
      {9.9999950000000001e-05, "0.0001"},
      {100000.0, "100000"},
      {1e6, "1e+006"},
      {123456.0, "123456"},
      {1234567.0, "1.23457e+006"},
      {0.5, "0.5"},
      {-2.5e-5, "-2.5e-005"},
      {1e-22, nullptr},
      {std::ldexp(1.0, -73), nullptr},
      {std::nextafter(std::ldexp(1.0, -73), 0.0), nullptr},
      {std::ldexp(1.0, 64), nullptr},
      {std::nextafter(std::ldexp(1.0, 64), 0.0), nullptr},
      {1e19, "1e+019"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::min(), "2.22507e-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
  };
  for (const named& c : cases) {
    for (const exponent_width width : {exponent_width::two, exponent_width::three}) {
      tally t;
      check(c.v, number_format{width}, t);
      expect_no_failures(t);
    }
    if (c.three_digit_exponent != nullptr) {
      char buf[tabfunc::max_number_chars];
      char* end = tabfunc::format_number(buf, c.v, number_format{});
      EXPECT_EQ(std::string(+buf, end), c.three_digit_exponent) << std::hexfloat << c.v;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  tabfunc::platform::setup_floating_point();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::printf(
      "[ sweep    ] compared %llu values in all, %llu through the fast path, "
      "%llu differences, %.1f s\n",
      static_cast<unsigned long long>(grand_total.compared),
      static_cast<unsigned long long>(grand_total.fast),
      static_cast<unsigned long long>(grand_total.failed), grand_seconds);
  return result;
}
