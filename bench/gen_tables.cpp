// Writes one benchmark table file: gen_tables FILE N FIRST SEED [integer].
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table_gen.h"

// Builds the whole table in memory before the file is opened; the same N, FIRST, SEED and kind
// give the same text.
int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: gen_tables FILE N FIRST SEED [integer]\n");
    return 2;
  }
  const long n = std::strtol(argv[2], nullptr, 10);
  const long first = std::strtol(argv[3], nullptr, 10);
  const auto seed = std::strtoull(argv[4], nullptr, 10);
  const bool integer = argc == 6 && std::strcmp(argv[5], "integer") == 0;
  const std::string text =
      integer ? bench::integer_table_text(n, first, seed) : bench::table_text(n, first, seed);
  std::FILE* f = std::fopen(argv[1], "wb");
  // fwrite may only fill the stream's buffer, so a full disk can first show when fclose flushes
  // it; hence both results are checked.
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
