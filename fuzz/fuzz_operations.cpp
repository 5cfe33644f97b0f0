// Two arbitrary tables (any doubles, unordered and repeated abscissae, any a,
// b and dx, up to 64 points) and a step, decoded from the bytes. Runs the
// arithmetic both ways round, Inter at 0.5 and at the step and Approxy
// (where the grid has at most 2^12 points), and the pairwise product sum,
// and checks what holds exactly: operands unchanged, results on their grid
// and never longer than it, the arithmetic's range and step, symmetry of +
// and * and antisymmetry of -, exact hits of Inter, and the linear path and
// the binade form of the pairwise sum (on one thread with either kernel,
// and for one input in 16, up to 40 points, on two threads in blocks)
// identical to the n * n chain, whose unit the fuzz build leaves out of the
// coverage instrumentation.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "func/fit.h"
#include "func/func.h"
#include "func/grid.h"
#include "func/pairwise/pairwise.h"
#include "fuzz_support.h"
#include "platform/floating_point.h"

using namespace tabfunc;

namespace {

constexpr std::size_t max_points = 64;
// Inter and Approxy build their whole grid: larger ones are skipped so that
// the fuzzer never allocates without bound. Grids of more points, up to a
// slice of the threads (2^17), take the same paths, only longer.
constexpr int max_grid = 1 << 12;

class byte_reader {
 public:
  byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // The next sizeof(T) bytes as they lie; zeros past the end.
  template <class T>
  T raw() {
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t take = std::min(sizeof(T), size_ - pos_);
    std::memcpy(bytes, data_ + pos_, take);
    pos_ += take;
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
  }

  // A double of one of the kinds the code treats differently: raw bits, small
  // whole numbers and quarters, whole multiples of powers of two over the
  // whole exponent range (the exact pairwise path), decimal fractions (not
  // such multiples), numbers near the int range, and special values.
  double number() {
    static constexpr double specials[] = {
        0.0,
        -0.0,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        2147483647.0,
        -2147483648.0,
        2147483648.0,
        -2147483649.0,
        2147483647.5,
        -2147483648.5,
        0.5,
        0x1p53,
        0x1p53 + 2,
        0x1p26,
        0.1,
        1e-300,
        1 + 0x1p-52,
    };
    switch (byte() % 8) {
      case 0: return raw<double>();
      case 1: return static_cast<std::int8_t>(byte());
      case 2: return static_cast<std::int8_t>(byte()) / 4.0;
      case 3: {
        const auto significand = static_cast<double>(raw<std::int16_t>());
        return std::ldexp(significand, raw<std::int16_t>() % 1100);
      }
      case 4: return static_cast<std::int8_t>(byte()) / 10.0;
      case 5: return static_cast<double>(raw<std::int32_t>()) + byte() / 4.0;
      case 6: return static_cast<double>(raw<std::uint32_t>() >> (byte() % 32));
      default: return specials[byte() % std::size(specials)];
    }
  }

  // Points whose pairwise sum climbs over a power of two and comes back
  // within one batch of the vector kernel, drifting towards the edge:
  // ordinates that rise by u for `half` columns and fall by a little less for
  // the next `half`, a first abscissa that leaves the sum short of the edge
  // by some rows' drift, and then rows of the same x = +-1.
  table_points over_an_edge(std::size_t n) {
    table_points pts(n, point{});
    if (n == 0) return pts;
    const std::size_t half = 1 + byte() % 32;
    const double u = static_cast<double>(1000 + raw<std::uint16_t>() % 9000) / 1000;
    const double v = std::round(u * (750 + byte() % 150)) / 1000;
    long double row_sum = 0;
    for (std::size_t j = 0; j < n; ++j) {
      pts[j].y = (j / half) % 2 == 0 ? u : -v;
      row_sum += pts[j].y;
    }
    const long double edge = std::ldexp(1.0L, 20 + byte() % 40);
    const long double short_of_edge = row_sum * (static_cast<long double>(byte() % n) + 0.5L);
    const double sign = byte() % 2 == 0 ? 1 : -1;
    pts[0].x = static_cast<double>(sign * (edge - short_of_edge) / row_sum);
    for (std::size_t i = 1; i < n; ++i) pts[i].x = sign;
    return pts;
  }

  // A table: up to max_points points of one of four shapes (values of
  // number(), a progression, sorted whole numbers, or over_an_edge), and
  // either the fields a table file gives them (func::loaded) or arbitrary
  // ones.
  func table() {
    const std::uint8_t head = byte();
    const std::size_t n = head % (max_points + 1);
    const int shape = static_cast<int>(head / (max_points + 1));
    if (shape == 3) return finish(over_an_edge(n));
    table_points pts(n, point{});
    double x = 0;
    double step = 0;
    if (shape == 1) {
      x = number();
      step = number();
    } else if (shape == 2) {
      x = static_cast<std::int8_t>(byte());
    }
    for (std::size_t i = 0; i < n; ++i) {
      switch (shape) {
        case 1:  // an arithmetic progression of any start and step
          pts[i].x = x + static_cast<double>(i) * step;
          break;
        case 2:  // sorted whole numbers, some repeated
          pts[i].x = x;
          x += byte() % 3;
          break;
        default: pts[i].x = number(); break;
      }
      pts[i].y = number();
    }
    return finish(std::move(pts));
  }

  // The table of these points, with the fields a table file gives them or
  // arbitrary ones.
  func finish(table_points pts) {
    if (byte() % 2 == 0) return func::loaded(std::move(pts));
    const double a = number();
    const double b = number();
    const double dx = number();
    return func(a, b, dx, std::move(pts));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Tables of up to this many points are also summed on threads where the
// input asks for it (a row from 32 points on holds a vector chunk). Under
// coverage the workers' summaries cost far more than the rest of an input,
// and libFuzzer keeps inputs whose threads happened to run differently, so
// that larger threaded tables would soon be most of the run.
constexpr std::size_t max_threaded_points = 40;

// The fast sum of `pts` on one thread with either kernel, and where
// `threaded_too` on two threads in blocks, is the n * n chain bit for bit,
// and so is the product of the sums where product_sum takes it.
void check_pairwise_sum(std::span<const point> pts, bool threaded_too) {
  const double chain = pairwise::chain_sum(pts);
  if (const std::optional<double> exact = pairwise::exact_sum(pts)) {
    FUZZ_CHECK(same_bits(*exact, chain));
    FUZZ_CHECK(same_bits(pairwise::product_sum(pts, {}).value(), chain));
  }
  for (const bool avx2 : {false, true}) {
    pairwise::options alone;
    alone.threads = 1;
    alone.avx2 = avx2;
    FUZZ_CHECK(same_bits(pairwise::fast_sum(pts, alone).value(), chain));
  }
  if (!threaded_too || pts.size() > max_threaded_points) return;
  // Blocks of 5 pairs up to 8 points (segments of a row from 6 on), then 4
  // blocks of whole rows: each block is handed between threads, which costs
  // more than the sum of a block itself, so more blocks would cost most of
  // the run. One worker summarises, the calling thread stitches.
  pairwise::options threaded;
  threaded.threads = 2;
  const std::size_t n = pts.size();
  threaded.block_pairs = n <= 8 ? 5 : (n * n + 3) / 4;
  threaded.parallel_pairs = 0;
  FUZZ_CHECK(same_bits(pairwise::fast_sum(pts, threaded).value(), chain));
}

// The points of `t` lie on the grid of its own a and dx, and there are no
// more of them than that grid has.
void check_on_grid(const func& t) {
  const std::optional<int> count = grid_count(t.get_a(), t.get_b(), t.get_dx());
  FUZZ_CHECK(!count || t.get_n() <= *count);
  for (int i = 0; i < t.get_n(); ++i) {
    FUZZ_CHECK(
        same_bits(t.get_mas()[static_cast<std::size_t>(i)].x, grid_x(t.get_a(), t.get_dx(), i)));
  }
}

bool positive_finite(double v) { return v > 0 && v < std::numeric_limits<double>::infinity(); }

void check_arithmetic(const func& f, const func& g, const result<func>& r) {
  FUZZ_CHECK(r.ok() == r.why().empty());
  if (f.empty() || g.empty() || !positive_finite(f.get_dx())) {
    FUZZ_CHECK(!r.ok());
  }
  if (!r.ok()) return;
  const func& t = *r;
  FUZZ_CHECK(t.get_n() >= 1);
  FUZZ_CHECK(t.get_n() <= f.get_n() && t.get_n() <= g.get_n());
  FUZZ_CHECK(same_bits(t.get_dx(), f.get_dx()));
  // The common range: the later start and the earlier end, truncated. A NaN
  // end counts as no bound (the other end decides), as fmax and fmin do.
  const double start = std::trunc(std::fmax(f.get_mas().front().x, g.get_mas().front().x));
  const double end = std::trunc(std::fmin(f.get_mas().back().x, g.get_mas().back().x));
  FUZZ_CHECK(t.get_a() == start);
  FUZZ_CHECK(t.get_b() == end);
  FUZZ_CHECK(start <= end);
  check_on_grid(t);
  check_pairwise_sum(t.get_mas(), false);
}

bool same_numbers(double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); }

// r = f op g and s = g op f, both with the same step and distinct starts, so
// that the pairing does not depend on which table is the receiver.
// `sign` is -1 for the difference.
void check_swapped(const result<func>& r, const result<func>& s, double sign) {
  FUZZ_CHECK(r.ok() == s.ok());
  if (!r.ok()) return;
  const func& t = *r;
  const func& u = *s;
  FUZZ_CHECK(t.get_n() == u.get_n());
  FUZZ_CHECK(same_bits(t.get_a(), u.get_a()) && same_bits(t.get_b(), u.get_b()));
  for (std::size_t i = 0; i < t.get_mas().size(); ++i) {
    FUZZ_CHECK(same_bits(t.get_mas()[i].x, u.get_mas()[i].x));
    FUZZ_CHECK(same_numbers(t.get_mas()[i].y, sign * u.get_mas()[i].y));
  }
}

bool strictly_increasing(std::span<const point> pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (std::isnan(pts[i].x)) return false;
    if (i > 0 && !(pts[i - 1].x < pts[i].x)) return false;
  }
  return true;
}

void check_inter(const func& f, double k) {
  const std::optional<int> count = grid_count(f.get_a(), f.get_b(), k);
  if (count && *count > max_grid) return;
  // A snapshot, compared after the call: the operations only read their operand.
  const func before = f;  // NOLINT(performance-unnecessary-copy-initialization)
  const result<func> r = f.Inter(k);
  FUZZ_CHECK(same_bits(f, before));
  FUZZ_CHECK(r.ok() == r.why().empty());
  FUZZ_CHECK(r.ok() == (!f.empty() && positive_finite(k) && count.has_value()));
  if (!r.ok()) return;
  const func& t = *r;
  FUZZ_CHECK(same_bits(t.get_a(), f.get_a()) && same_bits(t.get_b(), f.get_b()));
  FUZZ_CHECK(same_bits(t.get_dx(), k));
  FUZZ_CHECK(t.get_n() == *count);
  check_on_grid(t);
  // On sorted data a grid point on a data abscissa copies its ordinate.
  if (!strictly_increasing(f.get_mas())) return;
  std::size_t j = 0;
  for (const point& p : t.get_mas()) {
    while (j < f.get_mas().size() && f.get_mas()[j].x < p.x) ++j;
    if (j < f.get_mas().size() && f.get_mas()[j].x == p.x) {
      FUZZ_CHECK(same_bits(p.y, f.get_mas()[j].y));
    }
  }
}

// Whether every abscissa is the same whole number below 2^20 in magnitude:
// then all squares and sums of the fit are exact and its denominator is 0.
bool all_equal_moderate_whole_abscissae(std::span<const point> pts) {
  if (pts.empty()) return false;
  const double x = pts.front().x;
  if (!(std::fabs(x) < 0x1p20) || x != std::trunc(x)) return false;
  for (const point& p : pts) {
    if (p.x != x) return false;
  }
  return true;
}

void check_approxy(const func& f) {
  const std::optional<int> count = grid_count(f.get_a(), f.get_b(), f.get_dx());
  if (count && *count > max_grid) return;
  // A snapshot, compared after the call: the operations only read their operand.
  const func before = f;  // NOLINT(performance-unnecessary-copy-initialization)
  const result<line_fit> r = f.Approxy();
  FUZZ_CHECK(same_bits(f, before));
  FUZZ_CHECK(r.ok() == (!f.empty() && count.has_value()));
  if (!r.ok()) {
    FUZZ_CHECK(!r.why().empty());
    return;
  }
  const func& t = r->line;
  FUZZ_CHECK(same_bits(t.get_a(), f.get_a()) && same_bits(t.get_b(), f.get_b()) &&
             same_bits(t.get_dx(), f.get_dx()));
  FUZZ_CHECK(t.get_n() == *count);
  check_on_grid(t);
  // The remark stands for a slope's denominator of zero, which rounding can
  // also give for distinct abscissae far from zero, and a rounding residue can
  // hide for equal ones whose square is not exact. Two things hold exactly:
  // equal whole-number abscissae of moderate size give the remark, and beside
  // the remark no ordinate is finite.
  if (all_equal_moderate_whole_abscissae(f.get_mas())) FUZZ_CHECK(r->remark == line_fit::undefined);
  if (r->remark == line_fit::undefined) {
    for (const point& p : t.get_mas()) FUZZ_CHECK(!std::isfinite(p.y));
  }
}

// Whether the operands are also summed on threads. The threaded sum waits
// for pool threads to wake and be joined, several times the cost of all the
// rest on a busy machine, and its coverage differs from run to run with the
// threads' timing, so libFuzzer keeps threaded inputs as new ones again and
// again: one input in 16, by a hash of all its bytes, so that the mutations
// of a threaded input are threaded no more often than others.
bool threaded_input(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261U;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619U;
  return hash % 16 == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setup_floating_point();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  byte_reader in(data, size);
  const func f = in.table();
  const func g = in.table();
  const double step = in.number();
  const bool threaded = threaded_input(data, size);
  const func f_before = f;
  const func g_before = g;

  check_pairwise_sum(f.get_mas(), threaded);
  check_pairwise_sum(g.get_mas(), threaded);

  const result<func> sum = f + g;
  const result<func> difference = f - g;
  const result<func> product = f * g;
  FUZZ_CHECK(same_bits(f, f_before) && same_bits(g, g_before));
  check_arithmetic(f, g, sum);
  check_arithmetic(f, g, difference);
  check_arithmetic(f, g, product);

  // Swapping the operands changes nothing where the pairing cannot depend on
  // the receiver: the same step, distinct starts and no NaN end. (A NaN last
  // abscissa is passed over when it is the receiver's and refused when it is
  // the argument's, as the comparison that picks the end falls out.)
  if (!f.empty() && !g.empty() && same_bits(f.get_dx(), g.get_dx()) &&
      (f.get_mas().front().x < g.get_mas().front().x ||
       g.get_mas().front().x < f.get_mas().front().x) &&
      !std::isnan(f.get_mas().back().x) && !std::isnan(g.get_mas().back().x)) {
    check_swapped(sum, g + f, 1);
    check_swapped(difference, g - f, -1);
    check_swapped(product, g * f, 1);
    FUZZ_CHECK(same_bits(f, f_before) && same_bits(g, g_before));
  }

  for (const func* t : {&f, &g, sum.ok() ? &*sum : nullptr}) {
    if (t == nullptr) continue;
    check_inter(*t, 0.5);
    check_inter(*t, step);
    check_approxy(*t);
  }
  return 0;
}
