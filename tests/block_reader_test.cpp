#include "table/block_reader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

using namespace tabfunc;

namespace {

// A source that hands out `text` and keeps the size of every read asked of
// it.
struct recording_source {
  explicit recording_source(std::string_view t) : text(t) {}
  std::string_view text;
  std::vector<std::size_t> asked;

  text_source source() {
    return [this](std::span<char> buffer) -> result<std::size_t> {
      asked.push_back(buffer.size());
      const std::size_t n = std::min(buffer.size(), text.size());
      std::copy_n(text.data(), n, buffer.data());
      text.remove_prefix(n);
      return n;
    };
  }
};

std::string digits(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

}  // namespace

// The first block, each next one twice the one before up to the largest:
// the sizes asked of the source and the counts the reader returns agree.
TEST(BlockReader, DoublesItsBlocksUpToTheLargest) {
  const struct {
    const char* name;
    std::size_t text, first, most;
    std::size_t blocks, largest;
    // Every read asked of the source: one a block, and one more for the
    // rest of a block that the end of the text cut short.
    std::vector<std::size_t> asked;
  } cases[] = {
      {"doubling to the largest", 200, 10, 40, 7, 40, {10, 20, 40, 40, 40, 40, 40, 30}},
      {"one block larger than the text", 5, 6, 6, 1, 6, {6, 1}},
      {"a text that fills its blocks exactly", 30, 10, 20, 3, 20, {10, 20, 20}},
      {"a first block larger than the largest", 50, 80, 20, 3, 20, {20, 20, 20, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = digits(c.text);
    recording_source src{text};
    const text_source source = src.source();
    block_reader blocks(source, {c.first, c.most}, false, nullptr);
    std::string read;
    while (!blocks.at_end()) {
      ASSERT_TRUE(blocks.fill().ok());
      read += blocks.unread();
      blocks.take_to(blocks.last());
    }
    EXPECT_EQ(read, text);
    EXPECT_EQ(src.asked, c.asked);
    EXPECT_EQ(blocks.counts().blocks, c.blocks);
    EXPECT_EQ(blocks.counts().largest_block_chars, c.largest);
    EXPECT_EQ(blocks.counts().read_ahead, 0U);
  }
}

// Bytes not taken stay, at the same offsets, before the next block, read
// ahead on another thread or not; lines and the byte before first() follow
// what was taken.
TEST(BlockReader, KeepsWhatIsNotTakenAndCountsItsLines) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read in turn");
    recording_source src{text};
    const text_source source = src.source();
    block_reader blocks(source, {7, 512}, ahead, nullptr);
    std::string read;
    std::uint64_t taken = 0;
    ASSERT_TRUE(blocks.fill().ok());
    for (int turn = 0; !(blocks.at_end() && blocks.unread().empty()); ++turn) {
      blocks.start_read_ahead();
      // All but the last few bytes are taken (the end of a word cut short),
      // or more than fit before a block read ahead.
      const std::size_t most_kept = turn % 2 == 0 ? 5 : 300;
      const std::size_t keep = blocks.at_end() ? 0 : std::min(most_kept, blocks.unread().size());
      const char* to = blocks.last() - keep;
      ASSERT_EQ(blocks.offset_of(blocks.first()), taken);
      read += std::string_view(blocks.first(), static_cast<std::size_t>(to - blocks.first()));
      taken = blocks.offset_of(to);
      blocks.take_to(to);
      if (!read.empty()) {
        ASSERT_EQ(blocks.before(), read.back());
      }
      if (!blocks.at_end()) {
        ASSERT_TRUE(blocks.fill().ok());
      }
    }
    EXPECT_EQ(read, text);
    EXPECT_EQ(blocks.line(), 301U);  // 300 line ends of three kinds
    EXPECT_EQ(blocks.counts().read_ahead > 0, ahead);
  }
}

TEST(BlockReader, CountsTheWordsOfTheRest) {
  const std::string text = "12 ab\r\n c\n\n  dd ";
  for (std::size_t first = 1; first <= text.size() + 1; ++first) {
    SCOPED_TRACE(first);
    recording_source src{text};
    const text_source source = src.source();
    block_reader blocks(source, {first, 2 * first}, false, nullptr);
    ASSERT_TRUE(blocks.fill().ok());
    blocks.take_to(blocks.first() + std::min<std::size_t>(1, blocks.unread().size()));
    // "2" ends a word begun before: it starts none.
    EXPECT_EQ(blocks.take_rest(), 3U);
    EXPECT_EQ(blocks.line(), 4U);
  }
}

TEST(BlockReader, PassesOnARefusalAndAStop) {
  const text_source failing = [](std::span<char>) -> result<std::size_t> {
    return refused("cannot be read: Input/output error");
  };
  block_reader broken(failing, {8, 8}, false, nullptr);
  EXPECT_EQ(broken.fill().why(), "cannot be read: Input/output error");
  std::atomic<bool> stop{true};
  recording_source src{"1 2 3"};
  const text_source source = src.source();
  block_reader stopped(source, {8, 8}, false, &stop);
  EXPECT_TRUE(stopped.fill().cancelled());
  EXPECT_TRUE(src.asked.empty());
}
