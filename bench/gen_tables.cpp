// Writes one benchmark table file: gen_tables FILE N FIRST SEED [integer].
// The blocks of lines (table_gen.h) are made on several threads, a batch at
// a time, and written in order while the next batch is made: a table of
// 10^8 points (2 GB) takes seconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "table_gen.h"

namespace {

bool write_all(std::FILE* f, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (std::fwrite(t.data(), 1, t.size(), f) != t.size()) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: gen_tables FILE N FIRST SEED [integer]\n");
    return 2;
  }
  const long n = std::strtol(argv[2], nullptr, 10);
  const long first = std::strtol(argv[3], nullptr, 10);
  const auto seed = std::strtoull(argv[4], nullptr, 10);
  const bool integer = argc == 6 && std::strcmp(argv[5], "integer") == 0;
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string count = std::to_string(n) + "\n";
  bool ok = std::fwrite(count.data(), 1, count.size(), f) == count.size();
  // Eight threads at most: the machine is shared.
  const long threads = std::clamp<long>(std::thread::hardware_concurrency(), 1, 8);
  const long blocks = (n + bench::block_lines - 1) / bench::block_lines;
  std::future<bool> writing;
  for (long b = 0; ok && b < blocks; b += threads) {
    std::vector<std::string> texts(static_cast<std::size_t>(std::min(threads, blocks - b)));
    std::vector<std::thread> makers;
    for (std::size_t k = 0; k < texts.size(); ++k) {
      makers.emplace_back([&texts, k, b, n, first, seed, integer] {
        const long from = (b + static_cast<long>(k)) * bench::block_lines;
        texts[k].reserve(static_cast<std::size_t>(bench::block_lines) * 32);
        bench::append_lines(texts[k], from, std::min(n, from + bench::block_lines), first, seed,
                            integer);
      });
    }
    for (std::thread& t : makers) t.join();
    if (writing.valid()) ok = writing.get();
    writing =
        std::async(std::launch::async, [f, made = std::move(texts)] { return write_all(f, made); });
  }
  if (writing.valid()) ok = writing.get() && ok;
  if (!ok || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
