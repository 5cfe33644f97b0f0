// ns per number written: format_number (the fast path, falling back to the
// general one) against format_number_general (std::to_chars at precision 6),
// on the kinds of values table files hold. Each iteration writes one set of
// values into a buffer, as format_table does; "per_number" is the time per
// value.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "number/number_format.h"

namespace {

constexpr std::size_t set_size = 1 << 12;

/// The double nearest `digits` significant digits with the leading one at
/// 10^lead, as reading a table file gives it.
double decimal(std::mt19937_64& rng, int digits, int lead) {
  std::uint64_t n = rng() % 9 + 1;
  for (int d = 1; d < digits; ++d) n = n * 10 + rng() % 10;
  const std::string text = std::to_string(n) + "e" + std::to_string(lead - (digits - 1));
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return (rng() & 1) != 0 ? -v : v;
}

int digits_6_to_10(std::mt19937_64& rng) { return 6 + static_cast<int>(rng() % 5); }

/// Whole numbers 0..99999, the abscissae of a grid.
std::vector<double> integers() {
  std::vector<double> v(set_size);
  std::mt19937_64 rng(1);
  for (double& x : v) x = static_cast<double>(rng() % 100'000);
  return v;
}

/// Decimals of 6-10 digits between 1e-4 and 1e6: written without an exponent.
std::vector<double> plain_decimals() {
  std::vector<double> v(set_size);
  std::mt19937_64 rng(2);
  for (double& x : v) {
    const int lead = -4 + static_cast<int>(rng() % 10);
    x = decimal(rng, digits_6_to_10(rng), lead);
  }
  return v;
}

/// Decimals of 6-10 digits from 1e-8 to 1e-4 and from 1e6 to 1e10: written
/// with an exponent.
std::vector<double> exponent_decimals() {
  std::vector<double> v(set_size);
  std::mt19937_64 rng(3);
  for (double& x : v) {
    const int lead =
        (rng() & 1) != 0 ? 6 + static_cast<int>(rng() % 4) : -8 + static_cast<int>(rng() % 4);
    x = decimal(rng, digits_6_to_10(rng), lead);
  }
  return v;
}

/// The mix of a benchmark table file: a third above 1e6, a quarter below 1e-4.
std::vector<double> table_mix() {
  std::vector<double> v(set_size);
  std::mt19937_64 rng(4);
  for (double& x : v) {
    const auto pick = rng() % 12;
    const int lead = pick < 4   ? 6 + static_cast<int>(rng() % 4)
                     : pick < 7 ? -8 + static_cast<int>(rng() % 4)
                                : -4 + static_cast<int>(rng() % 10);
    x = decimal(rng, digits_6_to_10(rng), lead);
  }
  return v;
}

/// Magnitudes beyond the fast path (1e20 to 1e300 and 1e-300 to 1e-23): what
/// the fallback costs.
std::vector<double> beyond_fast_range() {
  std::vector<double> v(set_size);
  std::mt19937_64 rng(5);
  for (double& x : v) {
    const int lead = (rng() & 1) != 0 ? 20 + static_cast<int>(rng() % 280)
                                      : -300 + static_cast<int>(rng() % 277);
    x = decimal(rng, digits_6_to_10(rng), lead);
  }
  return v;
}

using formatter = char* (*)(char*, double, tabfunc::number_format);

void write_all(benchmark::State& state, formatter format, const std::vector<double>& values) {
  std::vector<char> out(values.size() * tabfunc::max_number_chars);
  const tabfunc::number_format fmt;
  for (auto _ : state) {
    char* p = out.data();
    for (double v : values) p = format(p, v, fmt);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  const auto n = static_cast<double>(values.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
  state.counters["per_number"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct data_set {
  const char* name;
  std::vector<double> (*make)();
};

const data_set data_sets[] = {
    {"integers", integers},
    {"plain_decimals", plain_decimals},
    {"exponent_decimals", exponent_decimals},
    {"table_mix", table_mix},
    {"beyond_fast_range", beyond_fast_range},
};

const struct {
  const char* name;
  formatter format;
} paths[] = {
    {"general", tabfunc::format_number_general},
    {"format_number", tabfunc::format_number},
};

int register_all() {
  for (const data_set& d : data_sets) {
    for (const auto& p : paths) {
      const std::string name = std::string(d.name) + "/" + p.name;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [values = d.make(), f = p.format](benchmark::State& state) {
                                     write_all(state, f, values);
                                   });
    }
  }
  return 0;
}

const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
