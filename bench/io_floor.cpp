// The machine's floors for a dialogue's reading, memory and writing:
//
//   io_floor HELD_BYTES OUTDIR INPUT... -- OUTPUT...
//
// Reads each INPUT whole with read() into a buffer touched before (the page
// cache's speed, the files being in it), touches HELD_BYTES of fresh memory
// on every processor and on one (what the tables of the dialogue take, each
// page faulted and cleared by the kernel), then, with that memory still
// held, writes files of the sizes of the OUTPUTs into OUTDIR in writes of
// 1 MiB, in four ways, one after the other: into the page cache alone;
// with the write-back of every 16 MiB started as it is written
// (sync_file_range) and fdatasync before close; as tabfunc writes a synced
// file, its write-back kept behind by platform::write_behind on a thread
// beside the writes, then fdatasync; and with fdatasync before close alone.
// Each file is removed after it is timed; the dirty pages are synced before
// each way starts (not timed). Prints one line per figure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/write_behind.h"

namespace {

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Touches every page of [p, p + bytes) from `threads` threads.
void touch(char* p, std::size_t bytes, unsigned threads) {
  std::vector<std::thread> workers;
  const std::size_t share = (bytes / threads + 4095) / 4096 * 4096;
  for (unsigned t = 0; t < threads; ++t) {
    const std::size_t from = std::min(bytes, t * share);
    const std::size_t to = std::min(bytes, from + share);
    workers.emplace_back([p, from, to] {
      for (std::size_t i = from; i < to; i += 4096) p[i] = 1;
    });
  }
  for (std::thread& w : workers) w.join();
}

enum class way { page_cache, started_and_synced, kept_behind, synced };

double write_file(const std::string& name, std::size_t bytes, const char* text, way how) {
  const auto start = clock_type::now();
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) fail(name);
  constexpr std::size_t piece = std::size_t{1} << 20;
  constexpr std::size_t unit = std::size_t{16} << 20;
  tabfunc::platform::write_behind behind(tabfunc::platform::real_file_system(), fd, {}, true);
  std::size_t done = 0;
  std::size_t started = 0;
  while (done < bytes) {
    const auto n = write(fd, text, std::min(piece, bytes - done));
    if (n <= 0) fail(name);
    done += static_cast<std::size_t>(n);
    if (how == way::started_and_synced && done - started >= unit) {
      sync_file_range(fd, static_cast<off_t>(started), static_cast<off_t>(done - started),
                      SYNC_FILE_RANGE_WRITE);
      started = done;
    }
    if (how == way::kept_behind) {
      if ((errno = behind.advance(done)) != 0) fail(name);
    }
  }
  if ((errno = behind.finish()) != 0) fail(name);
  if (how != way::page_cache && fdatasync(fd) != 0) fail(name);
  if (close(fd) != 0) fail(name);
  return since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int sep = 3;
  while (sep < argc && std::strcmp(argv[sep], "--") != 0) ++sep;
  if (argc < 5 || sep >= argc) {
    std::fprintf(stderr, "usage: io_floor HELD_BYTES OUTDIR INPUT... -- OUTPUT...\n");
    return 2;
  }
  const std::size_t held = std::strtoull(argv[1], nullptr, 10);
  const std::string outdir = argv[2];
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());

  // Reading.
  std::size_t largest = 0;
  for (int i = 3; i < sep; ++i) {
    struct stat st {};
    if (stat(argv[i], &st) != 0) fail(argv[i]);
    largest = std::max(largest, static_cast<std::size_t>(st.st_size));
  }
  {
    const std::unique_ptr<char[]> buffer(new char[largest]);
    touch(buffer.get(), largest, cores);
    double total = 0;
    std::size_t bytes = 0;
    for (int i = 3; i < sep; ++i) {
      const auto start = clock_type::now();
      const int fd = open(argv[i], O_RDONLY);
      if (fd < 0) fail(argv[i]);
      std::size_t got = 0;
      for (;;) {
        const auto n = read(fd, buffer.get() + got, largest - got);
        if (n < 0) fail(argv[i]);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      close(fd);
      total += since(start);
      bytes += got;
    }
    std::printf("read %d files, %.0f MB: %.3f s (%.1f GB/s)\n", sep - 3, mb(bytes), total,
                mb(bytes) / total / 1e3);
  }

  // First touch, on every processor, then on one (a second block, so that
  // both are fresh; the first one stays held for the writing).
  auto* memory = static_cast<char*>(std::malloc(held));
  if (memory == nullptr) fail("malloc");
  auto start = clock_type::now();
  touch(memory, held, cores);
  std::printf("first touch of %.0f MB on %u threads: %.3f s\n", mb(held), cores, since(start));
  {
    const std::size_t one = std::min<std::size_t>(held, std::size_t{1} << 30);
    auto* again = static_cast<char*>(std::malloc(one));
    if (again == nullptr) fail("malloc");
    start = clock_type::now();
    touch(again, one, 1);
    const double t = since(start);
    std::printf("first touch of %.0f MB on 1 thread: %.3f s (%.2f GB/s)\n", mb(one), t,
                mb(one) / t / 1e3);
    std::free(again);
  }

  // Writing, with the memory held.
  std::vector<std::size_t> sizes;
  std::size_t out_total = 0;
  for (int i = sep + 1; i < argc; ++i) {
    struct stat st {};
    if (stat(argv[i], &st) != 0) fail(argv[i]);
    sizes.push_back(static_cast<std::size_t>(st.st_size));
    out_total += sizes.back();
  }
  std::vector<char> text(std::size_t{1} << 20);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = (i % 23 == 22) ? '\n' : '1';
  const struct {
    way how;
    const char* name;
  } ways[] = {{way::page_cache, "page cache"},
              {way::started_and_synced, "write-back started every 16 MiB, fdatasync"},
              {way::kept_behind, "write-back kept behind and dropped, fdatasync"},
              {way::synced, "fdatasync at the end"}};
  for (const auto& w : ways) {
    sync();
    double total = 0;
    std::string each;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const std::string name = outdir + "/io_floor." + std::to_string(k);
      const double t = write_file(name, sizes[k], text.data(), w.how);
      total += t;
      each += (k == 0 ? "" : ", ") + std::to_string(t).substr(0, 5);
    }
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      unlink((outdir + "/io_floor." + std::to_string(k)).c_str());
    }
    std::printf("write %zu files, %.0f MB, %s: %.3f s (%.1f GB/s; %s)\n", sizes.size(),
                mb(out_total), w.name, total, mb(out_total) / total / 1e3, each.c_str());
  }
  std::free(memory);
  return 0;
}
