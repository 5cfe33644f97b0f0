// The least-squares fit against the n * n chain it is defined by, in one
// process: fit_bench RUNS N...
//
// For each N, on a table of N points at abscissae 0 .. N-1 with decimal
// ordinates (which no linear shortcut can take), the median time of
// func::Approxy per pair of points beside the median of a minimal loop of the
// chain on plain arrays. Then, on whole-number ordinates, the linear path:
// Approxy and pairwise::exact_sum per point, beside the chain it
// replaces. Prints one line per figure for the run script to tabulate:
//   chain N APPROXY_NS_PER_PAIR LOOP_NS_PER_PAIR
//   linear N APPROXY_NS_PER_POINT EXACT_NS_PER_POINT CHAIN_NS_PER_PAIR
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "func/fit.h"
#include "func/func.h"
#include "func/pairwise/pairwise.h"
#include "platform/floating_point.h"
#include "same_bits.h"
#include "table_gen.h"

using namespace tabfunc;

namespace {

// Points from a table text of the read layout made by table_gen.h.
std::vector<point> points_of(const std::string& text) {
  std::vector<point> pts;
  const char* p = text.data();
  const char* end = p + text.size();
  long n = 0;
  p = std::from_chars(p, end, n).ptr;
  pts.resize(static_cast<std::size_t>(n));
  for (point& q : pts) {
    for (double* v : {&q.x, &q.y}) {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
      p = std::from_chars(p, end, *v).ptr;
    }
  }
  return pts;
}

// The chain in its plainest form: each product and addition in the 80-bit
// format, each partial sum rounded to double. Kept out of line so that the
// compiler sees nothing of the data.
[[gnu::noinline]] double chain_loop(const double* x, const double* y, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      s = static_cast<double>(s + static_cast<long double>(x[i]) * y[j]);
    }
  }
  return s;
}

template <class Work>
double median_seconds(int runs, Work work) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    times.push_back(d.count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Defeats dead-code removal of a result without a branch the timing sees.
volatile double sink;

int bench_chain(int runs, long n) {
  const std::vector<point> pts = points_of(bench::table_text(n, 0, 7 + static_cast<unsigned>(n)));
  const func t = func::loaded(table_points(pts.begin(), pts.end()));
  if (pairwise::exact_sum(pts)) {
    std::fprintf(stderr, "fit_bench: decimal data took the linear path\n");
    return 1;
  }
  std::vector<double> xs;
  std::vector<double> ys;
  for (const point& p : pts) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  // The loop has to compute what the program computes, or it is no reference.
  if (!same_bits(chain_loop(xs.data(), ys.data(), xs.size()), pairwise::chain_sum(pts))) {
    std::fprintf(stderr, "fit_bench: the minimal loop and the chain differ at n=%ld\n", n);
    return 1;
  }
  const double fit = median_seconds(runs, [&] {
    const result<line_fit> line = t.Approxy();
    sink = line->line.get_mas().back().y;
  });
  const double loop =
      median_seconds(runs, [&] { sink = chain_loop(xs.data(), ys.data(), xs.size()); });
  const double pairs = static_cast<double>(n) * static_cast<double>(n);
  std::printf("chain %ld %.4f %.4f\n", n, fit / pairs * 1e9, loop / pairs * 1e9);
  return 0;
}

int bench_linear(int runs, long n) {
  const std::vector<point> pts =
      points_of(bench::integer_table_text(n, 0, 11 + static_cast<unsigned>(n)));
  const func t = func::loaded(table_points(pts.begin(), pts.end()));
  const std::optional<double> exact = pairwise::exact_sum(pts);
  if (!exact || !same_bits(*exact, pairwise::chain_sum(pts))) {
    std::fprintf(stderr, "fit_bench: the linear path is not taken or not exact at n=%ld\n", n);
    return 1;
  }
  const double fit = median_seconds(runs, [&] {
    const result<line_fit> line = t.Approxy();
    sink = line->line.get_mas().back().y;
  });
  const double linear = median_seconds(runs, [&] { sink = *pairwise::exact_sum(pts); });
  const double chain = median_seconds(1, [&] { sink = pairwise::chain_sum(pts); });
  const auto points = static_cast<double>(n);
  std::printf("linear %ld %.4f %.4f %.4f\n", n, fit / points * 1e9, linear / points * 1e9,
              chain / (points * points) * 1e9);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::setup_floating_point();
  if (argc < 3) {
    std::fprintf(stderr, "usage: fit_bench RUNS N...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  for (int i = 2; i < argc; ++i) {
    if (bench_chain(runs, std::atol(argv[i])) != 0) return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (bench_linear(runs, std::atol(argv[i])) != 0) return 1;
  }
  return 0;
}
