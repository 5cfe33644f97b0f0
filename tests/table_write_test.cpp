#include "table/table_write.h"

#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "native_lines.h"
#include "scratch_dir.h"
#include "table/table_read.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

// The written layout of `pts` line by line, each number on its own, without
// the piece loop: the expectation the formatter is held to.
std::string line_by_line(const std::vector<point>& pts, tabfunc::number_format fmt = {}) {
  std::string text;
  for (const point& p : pts) {
    tabfunc::append_number(text, p.x, fmt);
    text += ' ';
    tabfunc::append_number(text, p.y, fmt);
    text += '\n';
  }
  return text;
}

// Points whose lines all take the longest form the layout has, 28 characters:
// "-1.23457e-300 -6.54321e+300\n".
std::vector<point> longest_lines(int n) {
  std::vector<point> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts.push_back({-1.234567e-300 * (1 + i % 7), -6.54321e300});
  return pts;
}

}  // namespace

TEST(TableWrite, WritesOneLinePerPoint) {
  EXPECT_EQ(text_of(loaded({{0, 0.5}, {1, 2}})), "0 0.5\n1 2\n");
  EXPECT_EQ(text_of(loaded({{-1e7, 1234567}, {1e-5, -0.0}})), "-1e+007 1.23457e+006\n1e-005 -0\n");
  EXPECT_EQ(format_table(std::vector<point>{{1e7, 2.5e6}}, {tabfunc::exponent_width::two}),
            "1e+07 2.5e+06\n");
  EXPECT_EQ(line_by_line(longest_lines(1)), "-1.23457e-300 -6.54321e+300\n");
}

TEST(TableWrite, HandsOnWholeLinesInPiecesOfTheBufferSize) {
  const std::vector<point> pts = longest_lines(50);
  const std::string expected = line_by_line(pts);
  // One line a piece, a line and one character, a piece that ends inside
  // the third line, and a buffer larger than the whole text.
  for (const std::size_t size :
       {max_line_chars, max_line_chars + 1, 3 * max_line_chars - 1, std::size_t{4096}}) {
    SCOPED_TRACE(size);
    std::vector<char> buffer(size);
    std::vector<std::string> pieces;
    format_pieces(pts, {}, buffer, [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    });
    std::string text;
    for (const std::string& piece : pieces) {
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), size);
      EXPECT_EQ(piece.back(), '\n');
      // Every piece but the last is full: a line of the longest form more
      // would not have fitted.
      if (&piece != &pieces.back()) {
        EXPECT_GT(piece.size() + max_line_chars, size);
      }
      text += piece;
    }
    EXPECT_TRUE(same_text(text, expected));
  }
}

TEST(TableWrite, StopsAtTheFirstPieceTheSinkRefuses) {
  std::vector<char> buffer(max_line_chars);
  int pieces = 0;
  format_pieces(longest_lines(10), {}, buffer, [&](std::string_view) { return ++pieces < 3; });
  EXPECT_EQ(pieces, 3);
}

TEST(TableWrite, FileHoldsTheTextOfATableOfSeveralPieces) {
  std::vector<point> ordinary;
  ordinary.reserve(150'000);
  for (int i = 0; i < 150'000; ++i) ordinary.push_back({i * 0.37, -1e-7 * i});
  const struct {
    const char* name;
    std::vector<point> pts;
  } cases[] = {
      {"the longest lines over two and a half pieces",
       longest_lines(static_cast<int>(5 * table_piece_chars / (2 * std::size_t{28})))},
      {"ordinary lines, the last piece partly filled", ordinary},
  };
  for (const auto& [name, pts] : cases) {
    SCOPED_TRACE(name);
    const func t(0, 1, 1, table_points(pts.begin(), pts.end()));
    scratch_dir dir;
    ASSERT_TRUE(succeeded(t.output(dir.file("big.txt"), {})));
    const std::string expected = line_by_line(pts);
    ASSERT_GT(expected.size(), 2 * table_piece_chars);
    // The file is in text mode; the formatted text ends its lines with "\n".
    EXPECT_TRUE(same_text(dir.get("big.txt"), native_lines(expected)));
    EXPECT_TRUE(same_text(text_of(t), expected));
  }
}

TEST(TableWrite, EmptyTableGivesAnEmptyFile) {
  scratch_dir dir;
  dir.put("old.txt", "something");
  ASSERT_TRUE(succeeded(func().output(dir.file("old.txt"), {})));
  EXPECT_EQ(dir.get("old.txt"), "");
}

TEST(TableWrite, WrittenTableReadsBackToSixDigits) {
  const func t = loaded({{0, 1.0 / 3}, {1, -2.5e-7}, {2, 123456789}, {3, 0}});
  const std::string text = text_of(t);
  const auto back = read_table("4\n" + text);
  ASSERT_TRUE(succeeded(back));
  const func t2 = func::loaded(back->points);
  EXPECT_EQ(text_of(t2), text);
  EXPECT_EQ(t2.get_a(), 0);
  EXPECT_EQ(t2.get_b(), 3);
}

namespace {

// Every line length the layout has, 4 ("0 0\n") to 28 characters: each
// number form of 1 to 13 characters beside every other, in a shuffled order.
std::vector<point> every_line_length() {
  const double forms[] = {0,      -1,      0.5,     -0.5,   1.25,      -1.25,        123.25,
                          -12.25, 1.5e-10, 1234.56, -1e+20, 123457e20, -1.23457e-300};
  std::vector<point> pts;
  for (int round = 0; round < 6; ++round) {
    for (const double x : forms) {
      for (const double y : forms) pts.push_back({x, y});
    }
  }
  // A fixed shuffle: lines of different lengths meet at every cut.
  for (std::size_t i = pts.size() - 1; i > 0; --i) std::swap(pts[i], pts[(i * 7919) % (i + 1)]);
  return pts;
}

std::size_t entries(const scratch_dir& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

}  // namespace

// Formatted in parts on several threads and written in order, a table gives
// the bytes of the one-thread formatter, wherever the parts are cut.
TEST(TableWrite, WritesTheSameBytesOnEveryThread) {
  const std::vector<point> pts = every_line_length();
  const std::string expected = native_lines(format_table(pts, {}));
  scratch_dir dir;
  for (const std::size_t part : {1u, 2u, 3u, 5u, 64u, 1000u, 5000u}) {
    for (const unsigned threads : {1u, 2u, 5u}) {
      SCOPED_TRACE(testing::Message() << "parts of " << part << " on " << threads << " threads");
      write_options options;
      options.part_points = part;
      options.threads = threads;
      options.parallel_points = 0;
      ASSERT_TRUE(succeeded(write_table(dir.file("out.txt"), pts, {}, options)));
      EXPECT_TRUE(same_text(dir.get("out.txt"), expected));
      EXPECT_EQ(entries(dir), 1u);
    }
  }
}

// A stop asked for before the rename leaves the file as it was and no
// temporary file behind.
TEST(TableWrite, AStoppedWriteLeavesTheFileAsItWas) {
  const std::vector<point> pts = every_line_length();
  scratch_dir dir;
  dir.put("out.txt", "old\n");
  std::atomic<bool> stop{true};
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    write_options options;
    options.threads = threads;
    options.parallel_points = 0;
    options.stop = &stop;
    EXPECT_EQ(write_table(dir.file("out.txt"), pts, {}, options).why(), cancelled_reason);
    EXPECT_EQ(dir.get("out.txt"), "old\n");
    EXPECT_EQ(entries(dir), 1u);
  }
}
