// Google Benchmark micro-benchmarks of the parts the end-to-end figure is
// made of: reading a table text, writing one, single numbers through the
// writer against plain std::to_chars, the fit's chain, and the operations on
// million-point tables.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "func/fit.h"
#include "func/func.h"
#include "func/pairwise/pairwise.h"
#include "func/table_read.h"
#include "func/table_write.h"
#include "number/number_format.h"
#include "platform/floating_point.h"
#include "table_gen.h"

using namespace tabfunc;

namespace {

constexpr long table_points = 100'000;

const std::string& table_text() {
  static const std::string text = bench::table_text(table_points, 0, 1);
  return text;
}

const func& loaded_table() {
  static const func t = func::loaded(*parse_table(table_text()));
  return t;
}

void parse_table_bm(benchmark::State& state) {
  const std::string& text = table_text();
  for (auto _ : state) {
    auto o = parse_table(text);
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
  const func t = func::loaded(*parse_table(bench::table_text(n, 0, 3)));
  for (auto _ : state) benchmark::DoNotOptimize(pairwise::chain_sum(t.get_mas()));
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(chain_bm)->Arg(2000)->Unit(benchmark::kMillisecond);

void exact_bm(benchmark::State& state) {
  const auto n = state.range(0);
  const func t = func::loaded(*parse_table(bench::integer_table_text(n, 0, 3)));
  for (auto _ : state) benchmark::DoNotOptimize(pairwise::exact_sum(t.get_mas()));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(exact_bm)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The operations on two million-point tables that overlap on all but 1,000
// abscissae, as in the end-to-end dialogue: the arithmetic is one walk over
// the common range, the interpolation lays out twice as many points.
const func& million_table(long first) {
  static const func t1 = func::loaded(*parse_table(bench::table_text(1'000'000, 0, 1)));
  static const func t2 = func::loaded(*parse_table(bench::table_text(1'000'000, 1000, 2)));
  return first == 0 ? t1 : t2;
}

void sum_bm(benchmark::State& state) {
  const func& t1 = million_table(0);
  const func& t2 = million_table(1000);
  for (auto _ : state) {
    auto o = t1 + t2;
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * 999'000);
}
BENCHMARK(sum_bm)->Unit(benchmark::kMillisecond);

void product_bm(benchmark::State& state) {
  const func& t1 = million_table(0);
  const func& t2 = million_table(1000);
  for (auto _ : state) {
    auto o = t1 * t2;
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * 999'000);
}
BENCHMARK(product_bm)->Unit(benchmark::kMillisecond);

void inter_bm(benchmark::State& state) {
  const func sum = *(million_table(0) + million_table(1000));
  for (auto _ : state) {
    auto o = sum.Inter(0.5);
    benchmark::DoNotOptimize(o);
  }
  state.SetItemsProcessed(state.iterations() * 1'997'999);
}
BENCHMARK(inter_bm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::setup_floating_point();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
