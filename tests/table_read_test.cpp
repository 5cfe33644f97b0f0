#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#endif

#include <gtest/gtest.h>

#include "core/text.h"
#include "scratch_dir.h"
#include "table/table_read.h"
#include "table/table_write.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

// The points of a read, or its refusal.
template <class Text>
result<table_points> points_read(const Text& text, const read_options& options = {}) {
  result<table_text> r = read_table(text, options);
  if (!r) return r.failure();
  return std::move(r->points);
}

func parsed(std::string_view text) {
  auto r = points_read(text);
  EXPECT_TRUE(r.ok()) << r.why();
  return r.ok() ? func::loaded(std::move(*r)) : func();
}

}  // namespace

TEST(TableRead, IgnoresHowWhiteSpaceLaysOutTheNumbers) {
  const func expected(0, 2, 1, {{0, 1}, {1, 2}, {2, 4}});
  for (const char* text : {
           "3\n0 1\n1 2\n2 4\n",
           "3 0 1 1 2 2 4",
           "3\t0\t1\n\n\n1 2\n\t2     4",
           "3\r\n0 1\r\n1 2\r\n2 4\r\n",
           "  \n3\n0 1\n1 2\n2 4",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parsed(text), expected);
  }
}

TEST(TableRead, SkipsAByteOrderMarkAtTheStart) {
  // As editors on Windows write UTF-8 files.
  EXPECT_EQ(parsed("\xEF\xBB\xBF"
                   "2\r\n0 1\r\n1 2\r\n"),
            func(0, 1, 1, {{0, 1}, {1, 2}}));
}

TEST(TableRead, DerivesTheRangeAndStepFromThePoints) {
  const struct {
    const char* text;
    double a, b, dx;
  } cases[] = {
      {"5  0 0  0.5 1  1 2  1.5 3  2 4", 0, 2, 0.6},  // (b - a + 1) / n, not the spacing
      {"1  7 3", 7, 7, 1},
      {"3  5 0  1 0  3 0", 5, 3, -1.0 / 3},  // the order in the file, whatever it is
      {"2  -1.5 0  -0.25 0", -1.5, -0.25, 1.125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const func t = parsed(c.text);
    EXPECT_TRUE(same_bits(t.get_a(), c.a));
    EXPECT_TRUE(same_bits(t.get_b(), c.b));
    EXPECT_TRUE(same_bits(t.get_dx(), c.dx));
  }
}

TEST(TableRead, ReadsEveryFormOfDecimalNumber) {
  const func t = parsed("+4  .5 5.  1E3 -2e-2  +1.5 1e-400  -3 -1e-400  4.5e-320 0 trailing words");
  const std::vector<point> expected = {
      {0.5, 5}, {1000, -0.02}, {1.5, 0}, {-3, -0.0}};  // too small reads as 0, keeping its sign
  ASSERT_EQ(t.get_n(), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_bits(t.get_mas()[i].x, expected[i].x));
    EXPECT_TRUE(same_bits(t.get_mas()[i].y, expected[i].y));
  }
  EXPECT_TRUE(same_bits(parsed("1 4.5e-320 0").get_a(), 0x0.0000000002394p-1022));  // subnormal
}

TEST(TableRead, CountOfZeroLoadsAnEmptyTable) {
  EXPECT_TRUE(parsed("0").empty());
  EXPECT_TRUE(parsed("-0\n1 2").empty());
}

TEST(TableRead, RefusesMalformedText) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "the file is empty: no count"},
      {" \n\t ", "the file is empty: no count"},
      {"3.5 0 1 1 2 2 4 ", "line 1: the count '3.5' is not a whole number"},
      {"abc", "line 1: the count 'abc' is not a whole number"},
      {"+ 1 1 2", "line 1: the count '+' is not a whole number"},
      {"-1 0 0", "line 1: the count -1 is negative"},
      {"2147483648 0 0", "line 1: the count 2147483648 is beyond the 32-bit range"},
      {"2147483647 0 0", "line 1: the file ends, and the count 2147483647 is more than it holds"},
      {"99999999999999999999 0 0",
       "line 1: the count 99999999999999999999 is beyond the 32-bit range"},
      {"2000000000 1 2", "line 1: the file ends, and the count 2000000000 is more than it holds"},
      {"3\n0 1\n1 2\n", "line 3: the file ends, and the count 3 is more than it holds"},
      {"3\n0 1\n1 2\n          ", "the file ends after 2 of 3 points"},
      {"2 0 1 1          ", "the file ends after 1 of 2 points"},
      {"2\n0 1\n1 abc\n", "line 3: 'abc' is not a number"},
      {"1\n1,5 2", "line 2: '1,5' is not a number"},
      {"1 inf 0", "line 1: 'inf' is not a number"},
      {"1 0 -nan", "line 1: '-nan' is not a number"},
      {"1 0x10 0", "line 1: '0x10' is not a number"},
      {"1 1e 0", "line 1: '1e' is not a number"},
      {"1 --1 0", "line 1: '--1' is not a number"},
      {"1 . 0", "line 1: '.' is not a number"},
      {"1 0 1.5e3x", "line 1: '1.5e3x' is not a number"},
      {"1\n\n0 1e400", "line 3: 1e400 is too large for a double"},
      {"1 -1e309 0", "line 1: -1e309 is too large for a double"},
      // Line ends of every kind count: "\r\n" once, a lone "\r" too.
      {"2\r\n0 1\r\n1 x\r\n", "line 3: 'x' is not a number"},
      {"2\r0 1\r1 x\r", "line 3: 'x' is not a number"},
      {"2\r\r\n\n0 1 1 x", "line 4: 'x' is not a number"},
      // A byte order mark belongs to no word; one in the middle does.
      {"\xEF\xBB\xBF"
       "1\n0 \xEF\xBB\xBF"
       "1",
       "line 2: '\\xef\\xbb\\xbf1' is not a number"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1 0 1",
       "line 1: the count '\\xef\\xbb\\xbf1' is not a whole number"},
      // Quoted words are cut short and their control bytes escaped.
      {"1 0 \x1b[31mred", "line 1: '\\x1b[31mred' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = points_read(c.text);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.why(), c.why);
  }
}

TEST(TableRead, NumbersWrittenWithoutAnExponentAreRangeChecked) {
  const std::string huge = "1" + std::string(400, '0');
  const auto r = points_read("1 0 " + huge);
  EXPECT_FALSE(r.ok());
  // The message quotes the number briefly.
  EXPECT_EQ(r.why(),
            "line 1: " + huge.substr(0, tabfunc::brief_chars) + "... is too large for a double");
}

TEST(TableRead, TellsTooSmallFromTooLargeBeyondTheDoubleRange) {
  const struct {
    const char* number;
    bool too_large;
  } cases[] = {
      {"0.5e-400", false},
      {"12.5e-330", false},
      {"000.00e5", false},  // zero is no overflow
      {"9e-325", false},
      {"1e-99999999999999999999", false},
      {"2e308", true},
      {"0.00002e313", true},
      {"1e99999999999999999999", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto r = points_read("1 0 " + std::string(c.number));
    EXPECT_EQ(r.ok(), !c.too_large) << r.why();
    if (r.ok()) {
      EXPECT_TRUE(same_bits((*r)[0].y, 0));
    }
  }
}

TEST(TableRead, TinyNumbersWrittenWithoutAnExponentReadAsZero) {
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const func t = parsed("1 " + tiny + " -" + tiny);
  EXPECT_TRUE(same_bits(t.get_a(), 0));
  EXPECT_TRUE(same_bits(t.get_mas()[0].y, -0.0));
}

class TableInput : public testing::Test {
 protected:
  scratch_dir dir;
  const func before = loaded({{1, 10}, {2, 20}});
  func t = before;
};

TEST_F(TableInput, LoadsANamedFile) {
  dir.put("t.txt", "2\n5 1\n6 2\n");
  ASSERT_TRUE(succeeded(t.input(dir.file("t.txt"))));
  EXPECT_EQ(t, func(5, 6, 1, {{5, 1}, {6, 2}}));
}

TEST_F(TableInput, RefusedLoadLeavesTheTableAsItWas) {
  dir.put("bad.txt", "3\n0 1\n1 2\n2 oops\n");
  dir.put("short.txt", "3\n0 1\n1 2\n2");
  dir.put("empty.txt", "");
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {dir.file("bad.txt"), "line 4: 'oops' is not a number"},
      {dir.file("short.txt"), "line 4: the file ends, and the count 3 is more than it holds"},
      {dir.file("empty.txt"), "the file is empty: no count"},
      {dir.file("missing.txt"), "cannot be opened: No such file or directory"},
      {dir.path().string(), "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.input(c.name).why(), c.why);
    EXPECT_EQ(t, before);
  }
}

#ifndef _WIN32

// A FIFO's text, written by another thread while it is read.
class FifoInput : public TableInput {
 protected:
  result<void> load_from_fifo(std::string_view text, text_facts* facts = nullptr) {
    const std::string fifo = dir.file("fifo");
    if (!std::filesystem::exists(fifo)) {
      EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    // Short texts: the pipe takes them whole, so the writer never waits
    // for a reader that has stopped reading.
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      static_cast<void>(write(fd, text.data(), text.size()));
      close(fd);
    });
    result<void> r = t.input(fifo, nullptr, 2, facts);
    writer.join();
    return r;
  }
};

// A FIFO has no size: a huge count is refused at the end of its text as
// more than it holds (nothing is reserved for it), and the words after the
// last pair are not counted (a pipe may never end), where a regular file's
// are.
TEST_F(FifoInput, IsReadAsFarAsItsTextWithoutItsSize) {
  EXPECT_EQ(load_from_fifo("2147483647\n1 2\n").why(),
            "line 2: the file ends, and the count 2147483647 is more than it holds");
  EXPECT_EQ(t, before);
  text_facts facts;
  facts.words_after = 99;
  ASSERT_TRUE(succeeded(load_from_fifo("1\n5 6\n7 8 9\n", &facts)));
  EXPECT_EQ(t, func(5, 5, 1, {{5, 6}}));
  EXPECT_EQ(facts.words_after, 0U);
  dir.put("t.txt", "1\n5 6\n7 8 9\n");
  ASSERT_TRUE(succeeded(t.input(dir.file("t.txt"), nullptr, 2, &facts)));
  EXPECT_EQ(facts.words_after, 3U);
  // One point a line from a FIFO too.
  ASSERT_TRUE(succeeded(load_from_fifo("1 2\n3 4\n", &facts)));
  EXPECT_TRUE(facts.one_point_a_line);
  EXPECT_EQ(t, func::loaded({{1, 2}, {3, 4}}));
}

#endif

namespace {

// The outcome of a read, comparable as a whole: the reason, or the bits of
// every number read.
std::string outcome(const result<table_points>& r) {
  if (!r) return "refused: " + r.why();
  std::string bits;
  for (const point& p : r.value()) bits += show(p.x) + " " + show(p.y) + "\n";
  return bits;
}

// A source that hands out `text` at most `most` bytes a read, then, with
// `endless`, NUL bytes for ever; counts what it handed out.
struct counted_source {
  std::string_view text;
  std::size_t most = SIZE_MAX;
  bool endless = false;
  std::size_t handed = 0;

  text_source source() {
    return [this](std::span<char> buffer) -> result<std::size_t> {
      std::size_t n = std::min(buffer.size(), most);
      if (!text.empty()) {
        n = std::min(n, text.size());
        std::copy_n(text.data(), n, buffer.data());
        text.remove_prefix(n);
      } else if (endless) {
        std::fill_n(buffer.data(), n, '\0');
      } else {
        n = 0;
      }
      handed += n;
      return n;
    };
  }
};

}  // namespace

// Chunks and blocks are cut at every position, on one thread and on
// several, with reads of every size, read ahead or not: the points and the
// refusal are those of the text read as one chunk.
TEST(TableRead, EveryCutGivesWhatOneChunkGives) {
  const std::string long_digits = "0." + std::string(300, '0') + "15";
  const std::string texts[] = {
      "3\r\n0 1\r\n1 2.5e-3\r\n2 4\r\n",              // numbers and CR LF cut anywhere
      std::string("\xEF\xBB\xBF") + "2 10 20 30 40",  // a byte order mark before the count
      "\xEF\xBB\xBF\r\n2\r\r\n10 20\n30 -4e1",        // and white space after it
      "2\n1 2\n3 4 trailing 1,5 garbage \x01\x02",    // what follows the last pair
      "2\n1 2\n3 4",                                  // the last word ends the text
      "2\n1 2\n3 4x",                                 // ... and is no number
      "12345 1 2",                                    // a count the text cannot hold
      "3\r0 1\r1 x\r",                                // lone CR line ends
      "2 \r\n\r\n 1 2\r\n 3 1e400",                   // too large, on line 5
      "4 1 2 3 4 5 6 7          ",                    // a pair missing
      "1 0 " + std::string(300, 'x'),                 // a long word that is no number
      "1 0 " + std::string(300, '7') + "x",           // ... that shows it only at its end
      "1 " + long_digits + " -" + long_digits,        // long words that are numbers
      "1 " + long_digits + "e-5 1" + long_digits.substr(1) + "E+5",  // with exponents
      std::string(300, '9') + " 0 0",                                // a long count beyond 32 bits
      "00000000000000000000000000000002 1 2 3 4",                    // a long count that is one
      "0",
      "-0\n1 2",
      "",
      " \r\n ",
      "1",
      "1 2\r\n3 4\n\n5 6",  // one point a line
      "1 2\r\n3 4 5\r\n",   // ... up to a line of three
      "1 0\n5 x\n",         // ... up to a word that is no number
      "1.5 2\n3\n",         // ... up to a line of one
      "1 10 \n\n",          // a first line that a small first block does not end
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(brief(text));
    const std::string whole = outcome(points_read(text));
    for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
      for (const unsigned threads : {1u, 3u}) {
        for (const std::size_t most : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
          // A source of known size is read a block ahead.
          for (const bool sized : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "chunks of " << chunk << " on " << threads
                         << " threads, reads of at most " << most << (sized ? ", read ahead" : ""));
            read_options cut;
            cut.chunk_chars = chunk;
            cut.threads = threads;
            cut.parallel_chars = 0;
            cut.size_hint = sized ? text.size() : 0;
            counted_source src{text, most};
            ASSERT_EQ(outcome(points_read(src.source(), cut)), whole);
          }
        }
      }
    }
  }
}

// The line of a refusal and the decision between a count the text cannot
// hold and a missing pair, in texts of many blocks: blocks of 4 to 3,000
// bytes read ahead or not, on one thread and two, and line ends counted in
// runs of 255 bytes, so a word on line 256 or 601 shows a run counted short.
TEST(TableRead, TellsLinesAndCountsAcrossBlocks) {
  const auto pairs = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "0 0\n";
    return text;
  };
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"1" + std::string(254, '\n') + "x 0", "line 255: 'x' is not a number"},
      {"1" + std::string(255, '\n') + "x 0", "line 256: 'x' is not a number"},
      {"1" + std::string(256, '\n') + "x 0", "line 257: 'x' is not a number"},
      {"1" + std::string(600, '\n') + "x 0", "line 601: 'x' is not a number"},
      {"1" + std::string(300, '\r') + "x 0", "line 301: 'x' is not a number"},
      {"1\r" + std::string(300, '\n') + "x 0", "line 301: 'x' is not a number"},
      {"651\n" + pairs(650) + "0 x", "line 652: 'x' is not a number"},
      // After the count, 4 characters a pair: one short of 4 * 1500 cannot
      // hold 1500 pairs; exactly 4 * 1500 could, and a pair is missing.
      {"1500\n" + pairs(1499) + "  ",
       "line 1501: the file ends, and the count 1500 is more than it holds"},
      {"1500\n" + pairs(1499) + "   ", "the file ends after 1499 of 1500 points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(outcome(points_read(c.text)), "refused: " + c.why);
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{50}, std::size_t{97}, std::size_t{300}, std::size_t{700}}) {
      for (const unsigned threads : {1u, 2u}) {
        for (const bool sized : {false, true}) {
          SCOPED_TRACE(testing::Message() << "chunks of " << chunk << " on " << threads
                                          << " threads" << (sized ? ", read ahead" : ""));
          read_options cut;
          cut.chunk_chars = chunk;
          cut.threads = threads;
          cut.parallel_chars = 0;
          cut.size_hint = sized ? c.text.size() : 0;
          counted_source src{c.text};
          EXPECT_EQ(outcome(points_read(src.source(), cut)), "refused: " + c.why);
        }
      }
    }
  }
}

// The refusal names the first error in the file, whatever chunk finishes
// first: here the later chunk's error is its first word, the earlier one's
// comes after thousands of numbers.
TEST(TableRead, NamesTheFirstErrorWhicheverChunkEndsFirst) {
  std::string text = "5500\r\n";
  for (int i = 0; i < 5000; ++i) text += "1.25 -3e-7\r\n";
  const std::size_t second = text.size() + 100;
  text += "1 x\r\n";
  while (text.size() < second) text += "2 2\n";
  text += "y 3\n";
  read_options cut;
  cut.chunk_chars = second - 50;
  cut.threads = 2;
  cut.parallel_chars = 0;
  for (int run = 0; run < 20; ++run) {
    EXPECT_EQ(points_read(text, cut).why(), "line 5002: 'x' is not a number");
  }
}

// The text is read in bounded blocks: an endless run of NUL bytes is refused
// at its first word, and after the last pair nothing more is read.
TEST(TableRead, ReadsNoFurtherThanItNeeds) {
  read_options options;
  options.threads = 4;
  const std::size_t bound = 2 * options.chunk_chars * 4 * options.threads;
  const struct {
    const char* name;
    std::string_view text;
    const char* why;  // nullptr: loads
  } cases[] = {
      {"nothing but NULs", "", "line 1: the count '\\x00\\x00\\x00"},
      {"a table, then NULs", "2\n0 1\n1 2\n", nullptr},
      {"a count, then NULs", "2\n", "line 2: '\\x00\\x00\\x00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    counted_source src{c.text, SIZE_MAX, true};
    const auto r = points_read(src.source(), options);
    if (c.why == nullptr) {
      EXPECT_TRUE(succeeded(r));
    } else {
      EXPECT_EQ(r.why().substr(0, std::string_view(c.why).size()), c.why);
    }
    EXPECT_LE(src.handed, bound);
  }
}

TEST(TableRead, StopsBetweenBlocksWhenAskedTo) {
  std::string text = "100000\n";
  for (int i = 0; i < 100000; ++i) text += "1 2\n";
  std::atomic<bool> stop{false};
  read_options options;
  options.chunk_chars = 1000;
  options.threads = 1;
  options.stop = &stop;
  int reads = 0;
  std::string_view rest = text;
  const text_source source = [&](std::span<char> buffer) -> result<std::size_t> {
    if (++reads == 3) stop = true;
    const std::size_t n = std::min(buffer.size(), rest.size());
    std::copy_n(rest.data(), n, buffer.data());
    rest.remove_prefix(n);
    return n;
  };
  EXPECT_EQ(points_read(source, options).why(), cancelled_reason);
  EXPECT_EQ(reads, 3);
  // A read refused by the source is refused with its reason.
  const text_source failing = [](std::span<char>) -> result<std::size_t> {
    return refused("cannot be read: Input/output error");
  };
  EXPECT_EQ(points_read(failing).why(), "cannot be read: Input/output error");
}

// The words after the last pair are counted to the end of a text of known
// size, however the text is cut into chunks and reads; a text of unknown
// size (a pipe) is read no further than the last pair and gives none.
TEST(TableRead, CountsTheWordsAfterTheLastPairWhereTheSizeIsKnown) {
  const struct {
    std::string text;
    std::uint64_t words;
  } cases[] = {
      {"2\n1 2\n3 4", 0},   {"2\n1 2\n3 4\n", 0},
      {"2\n1 2\n3 4 5", 1}, {"1 0 1 2 3\r\n4 5 x", 5},  // words need not be numbers
      {"0 1 2", 2},         {"1 0 0" + std::string(40, ' ') + "a bb ccc", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
      for (const std::size_t most : {std::size_t{1}, std::size_t{3}, c.text.size()}) {
        SCOPED_TRACE(std::to_string(chunk) + " chars a chunk, " + std::to_string(most) +
                     " bytes a read");
        for (const std::uint64_t size : {std::uint64_t{c.text.size()}, std::uint64_t{0}}) {
          counted_source from{c.text, most};
          read_options options;
          // Three threads read a block ahead where the size is known.
          options.threads = chunk % 2 == 0 ? 3 : 1;
          options.parallel_chars = 0;
          options.chunk_chars = chunk;
          options.size_hint = size;
          const result<table_text> r = read_table(from.source(), options);
          ASSERT_TRUE(r.ok());
          EXPECT_EQ(r->facts.words_after, size != 0 ? c.words : 0U);
        }
      }
    }
  }
}

namespace {

// The points of a read and whether it read one point a line, or its
// refusal.
std::string outcome_and_layout(const result<table_text>& r) {
  if (!r) return "refused: " + r.why();
  std::string bits = r->facts.one_point_a_line ? "one point a line\n" : "count and pairs\n";
  for (const point& p : r->points) bits += show(p.x) + " " + show(p.y) + "\n";
  return bits;
}

}  // namespace

// A text whose every line that is not blank holds two numbers has no count:
// one point a line. Every other text reads as the read layout, and the
// words after its pairs are counted from the count on.
TEST(TableRead, ReadsATextOfTwoNumbersALineAsOnePointALine) {
  const struct {
    const char* text;
    const char* points;  // x y, a line each; or the refusal
    bool one_point_a_line;
    std::uint64_t words_after;
  } cases[] = {
      {"1 2\n3 4\n", "1 2\n3 4\n", true, 0},
      {"5 6", "5 6\n", true, 0},
      {"0 1\n", "0 1\n", true, 0},  // not a count of 0
      {"  \n 1.5 -2 \r\n\r\n\n3e2\t4\r\n  ", "1.5 -2\n300 4\n", true, 0},
      {"\xEF\xBB\xBF"
       "1 2\r\n3 4",
       "1 2\n3 4\n", true, 0},
      // The read layout as before: a line of one word, or of three.
      {"3 0\n1 1\n2 2\n4", "0 1\n1 2\n2 4\n", false, 0},
      {"1 0\n5 6\n7", "0 5\n", false, 2},
      {"1 0\n5 6 7\n8 9\n", "0 5\n", false, 4},
      {"1 0\n5 x\n", "0 5\n", false, 1},  // a word that is no number, after the pairs
      {"2 0\n5 x\n  ", "refused: line 2: 'x' is not a number", false, 0},
      {"1.5 2\n3\n", "refused: line 1: the count '1.5' is not a whole number", false, 0},
      {"-1 2\n3 4 5\n", "refused: line 1: the count -1 is negative", false, 0},
      {"5 6\n7 8 9\n", "refused: line 2: the file ends, and the count 5 is more than it holds",
       false, 0},
      {"1 1e400\n", "refused: line 1: 1e400 is too large for a double", false, 0},
      {"1 inf\n", "refused: line 1: 'inf' is not a number", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(brief(c.text));
    const result<table_text> r = read_table(c.text);
    std::string expected = c.points;
    if (!expected.starts_with("refused")) {
      ASSERT_TRUE(r.ok()) << r.why();
      EXPECT_EQ(r->facts.one_point_a_line, c.one_point_a_line);
      EXPECT_EQ(r->facts.words_after, c.words_after);
      std::ostringstream got;
      for (const point& p : r->points) got << p.x << " " << p.y << "\n";
      EXPECT_EQ(got.str(), expected);
    } else {
      EXPECT_EQ(r.why(), expected.substr(std::string_view("refused: ").size()));
    }
  }
}

// A text that leaves one point a line late, after many blocks, reads as the
// same words with the count alone on its line do (but for the line that
// adds), however it is cut.
TEST(TableRead, LeavesOnePointALineWhereALineHoldsNoPair) {
  std::string pairs;
  for (int i = 0; i < 2500; ++i) pairs += std::to_string(i) + " " + std::to_string(i % 7) + ".5\n";
  const struct {
    const char* name;
    std::string first_line, rest;
    const char* why;  // nullptr: as the words with the count alone read
  } cases[] = {
      {"a last line of one word", "2000 0.25\n", pairs + "9\n", nullptr},
      {"a line of three", "2000 0.25\n", pairs + "1 2 3\n" + pairs, nullptr},
      {"the pairs run out first", "4000 0.25\n", pairs + "1 2 3\n", nullptr},
      {"a word that is no number after the pairs", "2000 0.25\n", pairs + "x y\n", nullptr},
      {"a word that is no number among them", "2600 0.25\n", pairs + "x y\n" + pairs,
       "refused: line 2502: 'x' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.first_line + c.rest;
    std::string alone = text;
    alone[alone.find(' ')] = '\n';
    const result<table_text> counted = read_table(alone);
    const std::string expected = c.why != nullptr ? c.why : outcome_and_layout(counted);
    ASSERT_TRUE(expected.starts_with("count and pairs") || expected.starts_with("refused"))
        << expected.substr(0, 100);
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{1000}, std::size_t{1} << 18}) {
      for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message()
                     << "chunks of " << chunk << " on " << threads << " threads");
        read_options cut;
        cut.chunk_chars = chunk;
        cut.threads = threads;
        cut.parallel_chars = 0;
        const result<table_text> r = read_table(text, cut);
        ASSERT_EQ(outcome_and_layout(r), expected);
        if (r.ok()) {
          EXPECT_EQ(r->facts.words_after, counted->facts.words_after);
        }
      }
    }
  }
}

// How many blocks a text takes, as the read returns it: a text of known
// size below a chunk in one block of its own size and one byte, a longer one
// in blocks that double from one chunk a thread to a few chunks a thread.
TEST(TableRead, ReadsTextInBlocksOfKnownSizes) {
  // A table of `chars` characters, blanks after its last pair.
  const auto table = [](std::size_t chars) {
    const std::size_t n = (chars - 8) / 4;
    std::string text = std::to_string(n) + "\n";
    for (std::size_t i = 0; i < n; ++i) text += "1 2\n";
    text.resize(chars, ' ');
    return text;
  };
  const struct {
    const char* name;
    std::size_t chars, chunk;
    unsigned threads;
    std::size_t blocks, largest;
  } cases[] = {
      {"below a chunk", 166'000, read_chunk_chars, 1, 1, 166'001},
      {"a chunk and more, on one thread", 300'000, read_chunk_chars, 1, 2, 2 * read_chunk_chars},
      // Chunks of 1,000 on two threads, read ahead: blocks of 2,000, 4,000,
      // then 8,000.
      {"doubling up to four chunks a thread", 20'000, 1000, 2, 4, 8000},
      {"many of the largest", 50'000, 1000, 2, 8, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = table(c.chars);
    read_options options;
    options.chunk_chars = c.chunk;
    options.threads = c.threads;
    const result<table_text> r = read_table(text, options);
    ASSERT_TRUE(r.ok()) << r.why();
    EXPECT_EQ(r->counts.blocks.blocks, c.blocks);
    EXPECT_EQ(r->counts.blocks.largest_block_chars, c.largest);
    EXPECT_EQ(r->counts.blocks.read_ahead > 0, c.threads > 1);
  }
}

// A count that the text's size seems to allow reserves no room before the
// text shows points: a count of 2^31 - 1 over a run of NUL bytes in a file
// of 10 GiB is refused at the bytes, on their line, with nothing reserved.
TEST(TableRead, ReservesRoomOnlyAsTheTextShowsPoints) {
  const std::string nuls = "2147483647\n" + std::string(100'000, '\0');
  counted_source src{nuls};
  read_options options;
  options.size_hint = std::uint64_t{10} << 30;  // as a file of 10 GiB of them says
  options.threads = 2;
  const std::string_view why = "line 2: '\\x00\\x00\\x00";
  EXPECT_EQ(read_table(src.source(), options).why().substr(0, why.size()), why);
  // A text that shows its points reserves room for about as many as the
  // rest of its size holds, no more than its count.
  read_options sized;
  sized.chunk_chars = 1000;
  sized.threads = 1;
  std::string whole = "10000\n";
  for (int i = 0; i < 10'000; ++i) whole += "1.5 2.25\n";
  const result<table_text> loaded = read_table(whole, sized);
  ASSERT_TRUE(loaded.ok());
  EXPECT_GE(loaded->counts.reserved_points, 10'000U);
  EXPECT_LE(loaded->counts.reserved_points, 12'000U);
  EXPECT_EQ(loaded->points.size(), 10'000U);
  // A text read whole with its first block reserves nothing: the points of
  // that block are all there are.
  const result<table_text> small = read_table(whole);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small->counts.blocks.blocks, 1U);
  EXPECT_EQ(small->counts.reserved_points, 0U);
}
