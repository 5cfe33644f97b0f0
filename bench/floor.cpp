// The floor for the end-to-end dialogue "1 t1 2 t2 3 sum 4 diff 5 prod
// 6 inter 8": only the work no implementation can avoid. Each input file is
// read whole in one call and parsed with std::from_chars; each result is one
// O(n) loop in the 80-bit format, formatted with std::to_chars at precision 6
// (general) with the exponent widened to three digits, and written with one
// call. No validation beyond what keeps it from running off its buffers.
//
//   floor T1 T2 SUM DIFF PROD INTER
//
// It writes byte for byte what tabfunc writes for these inputs (the run
// script compares them), so that the two do the same work.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "floor: %s: %s\n", name, what);
  std::exit(1);
}

struct table {
  std::vector<double> x;
  std::vector<double> y;
  double a = 0;
  double b = 0;
  double dx = 0;
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

table load(const char* name) {
  const int fd = open(name, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) fail("cannot be opened", name);
  const auto size = static_cast<std::size_t>(st.st_size);
  // Uninitialised, so that only the pages read into are touched; the final
  // NUL stops the white-space skip without a bounds check.
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (read(fd, text.get(), size) != static_cast<ssize_t>(size)) fail("cannot be read", name);
  close(fd);
  text[size] = '\0';

  const char* p = text.get();
  const char* end = p + size;
  auto skip = [&p] {
    while (is_space(*p)) ++p;
  };
  skip();
  long n = 0;
  auto r = std::from_chars(p, end, n);
  if (r.ec != std::errc{} || n < 0) fail("no count", name);
  p = r.ptr;
  table t;
  t.x.resize(static_cast<std::size_t>(n));
  t.y.resize(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    skip();
    r = std::from_chars(p, end, t.x[static_cast<std::size_t>(i)]);
    if (r.ec != std::errc{}) fail("bad abscissa", name);
    p = r.ptr;
    skip();
    r = std::from_chars(p, end, t.y[static_cast<std::size_t>(i)]);
    if (r.ec != std::errc{}) fail("bad ordinate", name);
    p = r.ptr;
  }
  if (n == 0) fail("no points", name);
  t.a = t.x.front();
  t.b = t.x.back();
  t.dx = static_cast<double>((static_cast<long double>(t.b) - t.a + 1) / n);
  return t;
}

// %g at 6 significant digits with at least three exponent digits. to_chars
// writes two or three, so a two-digit exponent ends the text as "e+dd".
char* put_number(char* out, double v) {
  if (std::isnan(v)) {
    return std::copy_n("nan", 3, out);
  }
  char* end = std::to_chars(out, out + 32, v, std::chars_format::general, 6).ptr;
  if (end - out >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    return end + 1;
  }
  return end;
}

// Longest line: two numbers of at most 13 characters, a blank and "\n".
constexpr std::size_t max_line = 2 * 13 + 2;

void store(const char* name, const char* text, std::size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail("cannot be created", name);
  if (write(fd, text, size) != static_cast<ssize_t>(size) || close(fd) != 0) {
    fail("cannot be written", name);
  }
}

double grid_x(double a, double dx, long i) {
  return static_cast<double>(a + static_cast<long double>(i) * dx);
}

// The common range of t1 and t2 as tabfunc pairs it: from the later first
// abscissa to the smaller last one, at t1's step, by index from there.
struct pairing {
  std::size_t from1 = 0;
  std::size_t from2 = 0;
  long count = 0;
  double start = 0;
  double en = 0;
};

pairing pair_up(const table& t1, const table& t2) {
  const bool first1 = t1.x.front() < t2.x.front();
  const table& early = first1 ? t1 : t2;
  const table& late = first1 ? t2 : t1;
  const double start = std::trunc(late.x.front());
  const double en = std::trunc(std::min(t1.x.back(), t2.x.back()));
  std::size_t k = 0;
  while (k < early.x.size() && early.x[k] != start) ++k;
  if (k == early.x.size() || en < start) fail("no common range", "t1 t2");
  pairing p;
  p.from1 = first1 ? k : 0;
  p.from2 = first1 ? 0 : k;
  p.start = start;
  p.en = en;
  const long double resn = (static_cast<long double>(en) - start) / t1.dx + 1;
  p.count = std::min({static_cast<long>(resn), static_cast<long>(t1.x.size() - p.from1),
                      static_cast<long>(t2.x.size() - p.from2)});
  return p;
}

template <class Combine>
void write_pointwise(const char* name, const table& t1, const table& t2, const pairing& pr,
                     std::vector<double>* keep, Combine combine) {
  const auto count = static_cast<std::size_t>(pr.count);
  std::unique_ptr<char[]> text(new char[count * max_line]);
  char* out = text.get();
  if (keep != nullptr) keep->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto y = static_cast<double>(
        combine(static_cast<long double>(t1.y[pr.from1 + i]), t2.y[pr.from2 + i]));
    if (keep != nullptr) (*keep)[i] = y;
    out = put_number(out, grid_x(pr.start, t1.dx, static_cast<long>(i)));
    *out++ = ' ';
    out = put_number(out, y);
    *out++ = '\n';
  }
  store(name, text.get(), static_cast<std::size_t>(out - text.get()));
}

// The sum carried over to the 0.5 grid from its first to its last abscissa.
void write_interpolated(const char* name, const table& t1, const pairing& pr,
                        const std::vector<double>& sy) {
  const std::size_t n = sy.size();
  const double a = pr.start;
  const double b = pr.en;
  const double k = 0.5;
  const auto count = static_cast<long>((static_cast<long double>(b) - a) / k) + 1;
  std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(count) * max_line]);
  char* out = text.get();
  auto sx = [&](std::size_t j) { return grid_x(a, t1.dx, static_cast<long>(j)); };
  std::size_t j = 0;
  for (long i = 0; i < count; ++i) {
    const double x = grid_x(a, k, i);
    while (j < n && sx(j) < x) ++j;
    double y;
    if (j < n && sx(j) == x) {
      y = sy[j];
    } else if (n == 1) {
      y = sy[0];
    } else {
      const std::size_t lo = j == 0 ? 0 : std::min(j, n - 1) - 1;
      const double x0 = sx(lo);
      const double x1 = sx(lo + 1);
      const auto alpha = static_cast<double>((static_cast<long double>(sy[lo + 1]) - sy[lo]) /
                                             (static_cast<long double>(x1) - x0));
      y = static_cast<double>((static_cast<long double>(x) - x0) * alpha + sy[lo]);
    }
    out = put_number(out, x);
    *out++ = ' ';
    out = put_number(out, y);
    *out++ = '\n';
  }
  store(name, text.get(), static_cast<std::size_t>(out - text.get()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: floor T1 T2 SUM DIFF PROD INTER\n");
    return 2;
  }
  const table t1 = load(argv[1]);
  const table t2 = load(argv[2]);
  const pairing pr = pair_up(t1, t2);
  std::vector<double> sum;
  write_pointwise(argv[3], t1, t2, pr, &sum, [](long double u, long double v) { return u + v; });
  write_pointwise(argv[4], t1, t2, pr, nullptr, [](long double u, long double v) { return u - v; });
  write_pointwise(argv[5], t1, t2, pr, nullptr, [](long double u, long double v) { return u * v; });
  write_interpolated(argv[6], t1, pr, sum);
  return 0;
}
