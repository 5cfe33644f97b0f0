// Arbitrary bytes as a table file. Properties: read_table loads or refuses
// with a reason, the same points or the same reason however the text is cut
// into chunks and blocks and on however many threads; func::input on the
// same bytes in a file agrees with it and,
// when it refuses, leaves the table it had bit for bit; a loaded table written
// in either number format and read back (with a count in front) writes the
// same text again, and read back as it is, without a count, gives the same
// points one a line.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "func/func.h"
#include "fuzz_support.h"
#include "number/number_format.h"
#include "platform/floating_point.h"
#include "table/table_read.h"
#include "table/table_write.h"

using namespace tabfunc;

namespace {

std::string table_path;

// The reader's block is a few chunks per thread: on all of this machine's
// threads, megabytes to allocate (and for the sanitizer to mark) for every
// input of a few bytes. The cuts below also run on three.
constexpr unsigned reader_threads = 1;

// A block of the usual chunks is a megabyte even on one thread, which the
// sanitizer maps and marks afresh for every input: chunks of 4 KiB here
// (the file below is still read in the usual ones).
read_options on_one_thread() {
  read_options options;
  options.threads = reader_threads;
  options.chunk_chars = 4096;
  return options;
}

// The table that `text` loads as, or the reason it is refused.
result<func> parse(std::string_view text, const read_options& options = on_one_thread()) {
  result<table_text> read = read_table(text, options);
  if (!read) return refused(read.why());
  return func::loaded(std::move(read->points));
}

// Whether a word of `text` reads as beyond the double range: the one reason a
// written table may not read back. A double rounded to six digits stays at or
// below 1.79769e+308 < DBL_MAX, so this is not expected to happen at all.
bool has_number_beyond_double(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of(" \n", pos);
    const std::string word = text.substr(pos, end - pos);
    errno = 0;
    const double v = std::strtod(word.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v)) return true;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

void check_round_trip(const func& t, tabfunc::number_format fmt) {
  const std::string written = format_table(t.get_mas(), fmt);
  const result<func> back = parse(std::to_string(t.get_n()) + "\n" + written);
  if (!back.ok()) {
    FUZZ_CHECK(has_number_beyond_double(written));
    FUZZ_CHECK(back.why().find("too large for a double") != std::string::npos);
    return;
  }
  FUZZ_CHECK(back->get_n() == t.get_n());
  FUZZ_CHECK(format_table(back->get_mas(), fmt) == written);
  // As written, without a count: one point a line, the same points.
  if (t.empty()) return;
  const result<table_text> as_written = read_table(written, on_one_thread());
  FUZZ_CHECK(as_written.ok() && as_written->facts.one_point_a_line);
  FUZZ_CHECK(same_bits(func::loaded(as_written->points), *back));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setup_floating_point();
  table_path = make_scratch_folder() + "/table.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const result<func> parsed = parse(text);
  FUZZ_CHECK(parsed.ok() == parsed.why().empty());
  // Chunks of 1 byte and of 2 to 9 (chosen by the bytes, so that a replay
  // takes the same cut) in blocks of 4 to 36 on one thread, and of 16 on
  // three in blocks of 48 to 192: a pool's threads woken for every block of
  // a few bytes would cost most of the run. The three threads take a text
  // of more than one block of theirs, and one in eight of the shorter ones:
  // on one block, they do what one thread does but for the waking.
  const std::size_t some_chunk = size == 0 ? 2 : 2 + data[0] % 8;
  const struct {
    std::size_t chunk;
    unsigned threads;
  } cuts[] = {{1, 1}, {some_chunk, 1}, {16, 3}};
  const bool threads_too = size > 48 || (size > 0 && data[size / 2] % 8 == 0);
  for (const auto [chunk, threads] : cuts) {
    if (threads > 1 && !threads_too) continue;
    read_options cut;
    cut.chunk_chars = chunk;
    cut.threads = threads;
    cut.parallel_chars = 0;
    const result<func> again = parse(text, cut);
    FUZZ_CHECK(again.why() == parsed.why());
    FUZZ_CHECK(!parsed.ok() || same_bits(*again, *parsed));
  }

  // The same bytes through a file, into a table that already holds data.
  std::ofstream(table_path, std::ios::binary | std::ios::trunc) << text;
  const func before = func::loaded({{1, 2}, {3, 4}, {5, -0.0}});
  func slot = before;
  const result<void> loaded = slot.input(table_path, nullptr, reader_threads);
  if (parsed.ok()) {
    FUZZ_CHECK(loaded.ok());
    FUZZ_CHECK(same_bits(slot, *parsed));
  } else {
    FUZZ_CHECK(!loaded.ok() && loaded.why() == parsed.why());
    FUZZ_CHECK(same_bits(slot, before));
    return 0;
  }

  const func& t = *parsed;
  if (!t.empty()) {
    FUZZ_CHECK(same_bits(t.get_a(), t.get_mas().front().x));
    FUZZ_CHECK(same_bits(t.get_b(), t.get_mas().back().x));
  }
  check_round_trip(t, {tabfunc::exponent_width::two});
  check_round_trip(t, {tabfunc::exponent_width::three});
  return 0;
}
