#include "table/word_scan.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/point.h"
#include "core/text.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

text_counts counted(std::string_view text, char before = ' ') {
  return count_text(text.data(), text.data() + text.size(), before);
}

}  // namespace

TEST(WordScan, CountsWordsAndLineEnds) {
  const std::string long_run = std::string(254, '\n') + "x" + std::string(300, '\r');
  const struct {
    const char* name;
    std::string text;
    char before;
    std::size_t words, breaks;
  } cases[] = {
      {"nothing", "", ' ', 0, 0},
      {"words apart", "1 22\t333\v4\f5", ' ', 5, 0},
      {"a word begun before", "2 3", '1', 1, 0},
      {"a word after white space before", "2 3", '\n', 2, 0},
      {"CR LF once, a lone CR and LF each once", "a\r\nb\rc\nd", ' ', 4, 3},
      {"CR LF cut after its CR", "\nx", '\r', 1, 0},
      {"line ends only", "\r\n\r\n\n\r", ' ', 0, 4},
      // Counted in runs of 255 bytes: the edges of a run.
      {"runs of 255 bytes", long_run, ' ', 1, 554},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const text_counts got = counted(c.text, c.before);
    EXPECT_EQ(got.words, c.words);
    EXPECT_EQ(got.breaks, c.breaks);
  }
}

// Chunks end at white space, so no word is cut, and cover the text; their
// counts add up to the whole text's.
TEST(WordScan, CutsChunksAtWhiteSpace) {
  const std::string text = "12345 6 78\n9 0123456789 1\r\n2";
  for (std::size_t size = 1; size <= text.size() + 1; ++size) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << size << " chars a chunk on " << threads << " threads");
      const std::vector<chunk> chunks =
          cut_into_chunks(text.data(), text.data() + text.size(), ' ', size, threads);
      ASSERT_FALSE(chunks.empty());
      EXPECT_EQ(chunks.front().first, text.data());
      EXPECT_EQ(chunks.back().last, text.data() + text.size());
      text_counts sum;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
          EXPECT_EQ(chunks[i].first, chunks[i - 1].last);
        }
        if (chunks[i].last != text.data() + text.size()) {
          EXPECT_TRUE(is_space(*chunks[i].last));
        }
        sum.words += chunks[i].seen.words;
        sum.breaks += chunks[i].seen.breaks;
      }
      EXPECT_EQ(sum.words, 7U);
      EXPECT_EQ(sum.breaks, 2U);
    }
  }
}

TEST(WordScan, ConvertsUpToTheLimitAndStopsAtAWordThatIsNoNumber) {
  const std::string text = "1 2.5 -3e2 x 7";
  chunk c;
  c.first = text.data();
  c.last = text.data() + text.size();
  c.first_number = 1;  // the first word is point 0's y
  table_points pts(3, point{});
  convert(c, 3, pts.data());
  EXPECT_EQ(pts[0].y, 1);
  EXPECT_EQ(pts[1].x, 2.5);
  EXPECT_EQ(c.error, number_error::none);  // the limit came first
  convert(c, 6, pts.data());
  EXPECT_EQ(pts[1].y, -300);
  EXPECT_EQ(c.bad, "x");
  EXPECT_EQ(c.error, number_error::not_a_number);
}

// How a chunk's lines hold its words, read as one point a line, and the
// line carried over from the chunk before.
TEST(WordScan, TellsWhetherEveryLineHoldsAPair) {
  const struct {
    const char* name;
    const char* text;
    std::size_t open_before;
    bool pairs;              // every line that ends in the chunk holds none or two
    std::size_t open_after;  // the words of the line still open after it
  } cases[] = {
      {"lines of pairs", "1 2\n3 4\n5", 0, true, 1},
      {"blank lines between", "1 2\r\n\r\n\n3 4\r", 0, true, 0},
      {"the end of a line begun before", "2\n3 4\n", 1, true, 0},
      {"a line begun before with a pair of its own", "2 3\n", 1, false, 0},
      {"a line of three", "1 2\n3 4 5\n6 7\n", 0, false, 0},
      {"a line of one inside", "1 2\n3\n6 7\n", 0, false, 0},
      {"no line end: the words carried on", "1", 1, true, 2},
      {"no line end: too many for one line", "1 2 3", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view text = c.text;
    chunk ch;
    ch.first = text.data();
    ch.last = text.data() + text.size();
    table_points pts(8, point{});
    convert_lines(ch, pts.data());
    EXPECT_EQ(ch.error, number_error::none);
    std::size_t open = c.open_before;
    EXPECT_EQ(carry_line(open, ch.lines), c.pairs);
    if (c.pairs) {
      EXPECT_EQ(open, c.open_after);
    }
  }
}
