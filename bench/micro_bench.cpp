// Google Benchmark micro-benchmarks of the parts the end-to-end figure is
// made of: reading a table text, writing one, single numbers through the
// writer against plain std::to_chars, the fit's chain, and the operations on
// million-point tables.
#include <benchmark/benchmark.h>

#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "func/fit.h"
#include "func/func.h"
#include "func/pairwise/pairwise.h"
#include "number/number_format.h"
#include "platform/floating_point.h"
#include "table/table_read.h"
#include "table/table_write.h"
#include "table_gen.h"

using namespace tabfunc;

namespace {

constexpr long table_points = 100'000;

const std::string& table_text() {
  static const std::string text = bench::table_text(table_points, 0, 1);
  return text;
}

const func& loaded_table() {
  static const func t = func::loaded(read_table(table_text())->points);
  return t;
}

void parse_table_bm(benchmark::State& state) {
  const std::string& text = table_text();
  for (auto _ : state) {
    auto o = read_table(text);
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * table_points);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(parse_table_bm)->Unit(benchmark::kMillisecond);

void from_chars_bm(benchmark::State& state) {
  // The floor's reading: the same text, from_chars and a white-space skip.
  const std::string& text = table_text();
  std::vector<double> v(2 * table_points);
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    long n = 0;
    p = std::from_chars(p, end, n).ptr;
    for (double& d : v) {
      while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
      p = std::from_chars(p, end, d).ptr;
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * table_points);
}
BENCHMARK(from_chars_bm)->Unit(benchmark::kMillisecond);

void format_table_bm(benchmark::State& state) {
  const func& t = loaded_table();
  for (auto _ : state) {
    std::string s = format_table(t.get_mas(), tabfunc::number_format{});
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * table_points);
}
BENCHMARK(format_table_bm)->Unit(benchmark::kMillisecond);

void format_number_bm(benchmark::State& state) {
  const func& t = loaded_table();
  char buf[tabfunc::max_number_chars];
  for (auto _ : state) {
    for (const point& p : t.get_mas()) {
      benchmark::DoNotOptimize(tabfunc::format_number(buf, p.y, tabfunc::number_format{}));
    }
  }
  state.SetItemsProcessed(state.iterations() * table_points);
}
BENCHMARK(format_number_bm)->Unit(benchmark::kMillisecond);

void to_chars_bm(benchmark::State& state) {
  // The floor's writing of one number, without the exponent widening.
  const func& t = loaded_table();
  char buf[32];
  for (auto _ : state) {
    for (const point& p : t.get_mas()) {
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, p.y, std::chars_format::general, 6).ptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * table_points);
}
BENCHMARK(to_chars_bm)->Unit(benchmark::kMillisecond);

void chain_bm(benchmark::State& state) {
  const auto n = state.range(0);
  const func t = func::loaded(read_table(bench::table_text(n, 0, 3))->points);
  for (auto _ : state) benchmark::DoNotOptimize(pairwise::chain_sum(t.get_mas()));
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(chain_bm)->Arg(2000)->Unit(benchmark::kMillisecond);

void exact_bm(benchmark::State& state) {
  const auto n = state.range(0);
  const func t = func::loaded(read_table(bench::integer_table_text(n, 0, 3))->points);
  for (auto _ : state) benchmark::DoNotOptimize(pairwise::exact_sum(t.get_mas()));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(exact_bm)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The operations on two tables of n points that overlap on all but 1,000
// abscissae, as in the end-to-end dialogue: the arithmetic is one walk over
// the common range, the interpolation lays out twice as many points. The
// first argument is n, the second the points of a slice (1 << 30: the
// calling thread alone), which shows where threads begin to pay.
const func& table_of(long points, long first) {
  static std::map<std::pair<long, long>, func> tables;
  auto [at, fresh] = tables.try_emplace({points, first});
  if (fresh) {
    at->second =
        func::loaded(read_table(bench::table_text(points, first, first == 0 ? 1 : 2))->points);
  }
  return at->second;
}

slice_options slices_of(const benchmark::State& state) {
  return slice_options{static_cast<std::size_t>(state.range(1))};
}

void sliced_args(benchmark::internal::Benchmark* b) {
  for (const long points : {10'000L, 100'000L, 300'000L, 1'000'000L}) {
    for (const long slice : {1L << 12, 1L << 14, 1L << 16, 1L << 17, 1L << 18, 1L << 30}) {
      b->Args({points, slice});
    }
  }
}

void arithmetic_bm(benchmark::State& state, func::arithmetic_op op) {
  const func& t1 = table_of(state.range(0), 0);
  const func& t2 = table_of(state.range(0), 1000);
  for (auto _ : state) {
    auto o = t1.arithmetic(t2, op, slices_of(state));
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) - 1000));
}
BENCHMARK_CAPTURE(arithmetic_bm, sum, func::arithmetic_op::sum)
    ->Apply(sliced_args)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(arithmetic_bm, product, func::arithmetic_op::product)
    ->Apply(sliced_args)
    ->Unit(benchmark::kMillisecond);

void inter_bm(benchmark::State& state) {
  const func sum = *(table_of(state.range(0), 0) + table_of(state.range(0), 1000));
  for (auto _ : state) {
    auto o = sum.Inter(0.5, slices_of(state));
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * (2 * (state.range(0) - 1000) - 1));
}
BENCHMARK(inter_bm)->Apply(sliced_args)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::setup_floating_point();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
