#pragma once

// Table files for the benchmarks, in the read layout: the count, then one
// "x y" pair a line, integer abscissae and decimal ordinates of 6 to 10
// significant digits. The ordinates spread over many decades on purpose:
// sums and products of them beyond 1e6 and below 1e-4 make the writer take
// its exponent path, which a table of small whole numbers would never reach.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace bench {

// splitmix64: a fixed sequence per seed, so every run reads the same files.
class rng {
 public:
  explicit rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound).
  unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }

 private:
  std::uint64_t state_;
};

// Appends one ordinate: `digits` significant digits (6 to 10) at a decade
// between 1e-8 and 1e10, written plainly or with an exponent, either sign.
inline void append_ordinate(std::string& out, rng& r) {
  const unsigned digits = 6 + r.below(5);
  // A decade mix: about a third beyond 1e6, a quarter below 1e-4, the rest
  // between, where the written layout needs no exponent.
  const unsigned pick = r.below(12);
  int decade;  // the exponent of the leading digit
  if (pick < 4) {
    decade = 6 + static_cast<int>(r.below(4));  // 1e6 .. 1e10
  } else if (pick < 7) {
    decade = -8 + static_cast<int>(r.below(4));  // 1e-8 .. 1e-4
  } else {
    decade = -4 + static_cast<int>(r.below(10));  // 1e-4 .. 1e6
  }
  std::uint64_t mantissa = 1 + r.below(9);  // no leading zero
  for (unsigned i = 1; i < digits; ++i) mantissa = mantissa * 10 + r.below(10);
  char m[24];
  const int len = static_cast<int>(std::to_chars(m, m + sizeof m, mantissa).ptr - m);

  if (r.below(2) != 0) out.push_back('-');
  // Exponent notation for about half of the values outside the plain range,
  // and for a few inside it, in both letter cases.
  const bool plain_range = decade >= -4 && decade < 6;
  const bool exponent_form = plain_range ? r.below(8) == 0 : r.below(2) == 0;
  if (exponent_form) {
    out.push_back(m[0]);
    out.push_back('.');
    out.append(m + 1, static_cast<std::size_t>(len - 1));
    out.push_back(r.below(4) == 0 ? 'E' : 'e');
    out.push_back(decade < 0 ? '-' : '+');
    const int magnitude = decade < 0 ? -decade : decade;
    out.push_back(static_cast<char>('0' + magnitude / 10));
    out.push_back(static_cast<char>('0' + magnitude % 10));
  } else if (decade < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-decade - 1), '0');
    out.append(m, static_cast<std::size_t>(len));
  } else if (decade + 1 >= len) {
    out.append(m, static_cast<std::size_t>(len));
    out.append(static_cast<std::size_t>(decade) + 1 - static_cast<std::size_t>(len), '0');
  } else {
    out.append(m, static_cast<std::size_t>(decade) + 1);
    out.push_back('.');
    out.append(m + decade + 1, static_cast<std::size_t>(len - decade - 1));
  }
}

// The lines of a table come in blocks of this many, each from a generator
// of its own seeded by the table's seed and the block's number, so that a
// block can be made without the ones before it (gen_tables makes them on
// several threads) and every way of cutting a table gives the same bytes.
inline constexpr long block_lines = 1L << 16;

inline std::uint64_t block_seed(std::uint64_t seed, long block) {
  rng r(seed * 0x100000001B3ull + static_cast<std::uint64_t>(block));
  return r.next();
}

inline void append_number(std::string& out, long v) {
  char s[24];
  out.append(s, static_cast<std::size_t>(std::to_chars(s, s + sizeof s, v).ptr - s));
}

// Appends lines `from` up to `to` (numbered from 0) of the table of points
// at abscissae first, first + 1, ...: decimal ordinates, or whole numbers
// in [-999, 999] (data on which the fit can take its linear path).
inline void append_lines(std::string& out, long from, long to, long first, std::uint64_t seed,
                         bool integer) {
  for (long block = from / block_lines; block * block_lines < to; ++block) {
    rng r(block_seed(seed, block));
    const long end = std::min(to, (block + 1) * block_lines);
    for (long i = block * block_lines; i < end; ++i) {
      // Every line of a block draws from its generator, also those before
      // `from`, so that a block cut anywhere goes on as the whole one.
      const std::size_t mark = out.size();
      append_number(out, first + i);
      if (integer) {
        out.push_back(' ');
        append_number(out, static_cast<long>(r.below(1999)) - 999);
      } else {
        // Mostly one blank, now and then a tab: any white space separates.
        out.push_back(r.below(16) == 0 ? '\t' : ' ');
        append_ordinate(out, r);
      }
      out.push_back('\n');
      if (i < from) out.resize(mark);
    }
  }
}

// A whole table file of `n` points at abscissae first, first + 1, ...
inline std::string table_text(long n, long first, std::uint64_t seed) {
  std::string out = std::to_string(n) + "\n";
  out.reserve(static_cast<std::size_t>(n) * 24);
  append_lines(out, 0, n, first, seed, false);
  return out;
}

// Whole-number ordinates in [-999, 999].
inline std::string integer_table_text(long n, long first, std::uint64_t seed) {
  std::string out = std::to_string(n) + "\n";
  append_lines(out, 0, n, first, seed, true);
  return out;
}

}  // namespace bench
