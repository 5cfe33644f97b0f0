// The pairwise sum of the least-squares fit, the binade form against the n * n
// chain, on one kind of data: bench_pairwise KIND N [CHAIN [RUNS]]
//
// KIND is "decimal" (abscissae and ordinates in [-1000, 1000) with 6 to 10
// significant digits), "fit" (abscissae 0 .. N-1, decimal ordinates in
// [-1000, 1000)), "decades" (the fit's table of table_gen.h: abscissae
// 0 .. N-1, ordinates of 6 to 10 digits over the decades 1e-8 to 1e10), or
// an adversarial kind: "cancel" (ordinates in pairs v, -v,
// the sum near zero throughout), "wide" (1e-300 to 1e300) or "edges" (a sum
// that walks over 2^40 and 2^41 in steps of a quarter of its last place). The thread count is the
// program's: the usable processors, capped by TABFUNC_THREADS. With CHAIN = 1 the chain is timed
// too and the two results compared bit for bit. Prints
//   pairwise KIND N THREADS FAST_NS_PER_PAIR CHAIN_NS_PER_PAIR|- SAME|- ONE_AT_A_TIME% CHAIN%
// (the last two: pairs of the caller's thread done one at a time on the
// 80-bit unit, and done as the chain does them, for one thread only).
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "func/pairwise/pairwise.h"
#include "platform/floating_point.h"
#include "platform/threads.h"
#include "table/table_read.h"
#include "table_gen.h"

using namespace tabfunc;

namespace {

double decimal(bench::rng& r) {
  static constexpr double tens[] = {1e3, 1e4, 1e5, 1e6, 1e7};
  const double scale = tens[r.below(5)];
  const auto span = static_cast<std::uint64_t>(2000 * scale);
  return (static_cast<double>(r.next() % span) - 1000 * scale) / scale;
}

std::vector<point> make(const std::string& kind, long n) {
  if (kind == "decades") {
    const table_points pts =
        read_table(bench::table_text(n, 0, 7 + static_cast<unsigned>(n)))->points;
    return {pts.begin(), pts.end()};
  }
  bench::rng r(42 + static_cast<std::uint64_t>(n));
  std::vector<point> pts(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < pts.size(); ++i) {
    point& p = pts[i];
    if (kind == "decimal") {
      p = {decimal(r), decimal(r)};
    } else if (kind == "fit") {
      p = {static_cast<double>(i), decimal(r)};
    } else if (kind == "cancel") {
      p.x = i % 2 == 0 ? decimal(r) : -pts[i - 1].x;
      p.y = i % 2 == 0 ? decimal(r) * 1e6 : -pts[i - 1].y + decimal(r) * 1e-9;
    } else if (kind == "wide") {
      p.x = std::ldexp(decimal(r), static_cast<int>(r.below(2000)) - 1000);
      p.y = std::ldexp(decimal(r), static_cast<int>(r.below(2000)) - 1000);
    } else if (kind == "edges") {
      p.x = i % 2 == 0 && i > 0 ? -1.0 : 1.0;
      p.y = i == 0 ? 0x1p40 : (static_cast<double>(r.below(129)) - 64) * 0x1p-14;
    } else {
      std::fprintf(stderr, "bench_pairwise: unknown kind %s\n", kind.c_str());
      std::exit(2);
    }
  }
  return pts;
}

template <class Work>
double seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count();
}

}  // namespace

int main(int argc, char** argv) {
  platform::setup_floating_point();
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pairwise KIND N [CHAIN]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const long n = std::atol(argv[2]);
  const bool with_chain = argc > 3 && std::strcmp(argv[3], "1") == 0;
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const std::vector<point> pts = make(kind, n);
  pairwise::counts c;
  pairwise::options options;
  options.threads = platform::thread_setting_from_environment().threads;
  options.counts_out = &c;
  double fast = 0;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int r = 0; r < runs; ++r) {
    times.push_back(seconds([&] { fast = *pairwise::fast_sum(pts, options); }));
  }
  std::sort(times.begin(), times.end());
  const double t_fast = times[times.size() / 2];
  const double pairs = static_cast<double>(n) * static_cast<double>(n);
  std::printf("pairwise %s %ld %u %.4f", kind.c_str(), n, options.threads, t_fast / pairs * 1e9);
  if (with_chain) {
    double chain = 0;
    const double t_chain = seconds([&] { chain = pairwise::chain_sum(pts); });
    const bool same = std::bit_cast<std::uint64_t>(chain) == std::bit_cast<std::uint64_t>(fast);
    std::printf(" %.4f %s", t_chain / pairs * 1e9, same ? "same" : "DIFFERENT");
    if (!same) std::fprintf(stderr, "bench_pairwise: %a against the chain's %a\n", fast, chain);
  } else {
    std::printf(" - -");
  }
  if (options.threads == 1) {
    std::printf(" %.3f %.3f\n", 100.0 * static_cast<double>(c.scalar_pairs) / pairs,
                100.0 * static_cast<double>(c.chain_pairs) / pairs);
  } else {
    std::printf(" - - (blocks %llu, walked %llu; pieces %llu, walked %llu)\n",
                static_cast<unsigned long long>(c.blocks),
                static_cast<unsigned long long>(c.blocks_redone),
                static_cast<unsigned long long>(c.pieces),
                static_cast<unsigned long long>(c.pieces_redone));
  }
  return 0;
}
