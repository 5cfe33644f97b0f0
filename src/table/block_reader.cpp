/*
 * Keeps the unread text contiguous while blocks arrive behind it, so that a word cut by a block's
 * end is whole after a later fill(). start_read_ahead() may have a pool thread read the next block
 * into ahead_, which belongs to that thread until fill() joins its job. fill() may move the bytes
 * or change the buffer, so pointers from first() and last() do not outlive it.
 */
#include "table/block_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "table/word_scan.h"

namespace tabfunc {

block_reader::block_reader(const text_source& source, block_sizes sizes, bool read_ahead,
                           stop_request stop)
    : source_(source),
      sizes_(sizes),
      may_read_ahead_(read_ahead),
      stop_(stop),
      next_block_chars_(std::min(sizes.first_chars, sizes.most_chars)) {}

void block_reader::take_to(const char* p) {
  take_counted(p, count_text(first(), p, before_).breaks);
}

void block_reader::take_counted(const char* p, std::size_t breaks) {
  line_ += breaks;
  // Where nothing is taken, before_ stays: p[-1] is then no newly taken byte, and may lie outside
  // the buffer.
  if (p != first()) before_ = p[-1];
  begin_ = static_cast<std::size_t>(p - buffer_.get());
}

std::uint64_t block_reader::take_rest() {
  std::uint64_t words = 0;
  for (;;) {
    const text_counts seen = count_text(first(), last(), before_);
    words += seen.words;
    take_counted(last(), seen.breaks);
    if (at_end_ || !fill()) return words;
  }
}

result<void> block_reader::read_on_to(std::uint64_t end) {
  for (;;) {
    take_to(last());
    if (at_end_ || offset_of(last()) >= end) return {};
    if (result<void> r = fill(); !r) return r;
  }
}

// The size of the next block to read. The first blocks are smaller, so
// that converting starts sooner and the next block is read meanwhile.
std::size_t block_reader::take_block_chars() {
  const std::size_t chars = next_block_chars_;
  // With first_chars 4 and most_chars 10 the blocks are 4, 8, 10, 10 and so on.
  next_block_chars_ = std::min(sizes_.most_chars, 2 * chars);
  ++counts_.blocks;
  counts_.largest_block_chars = std::max(counts_.largest_block_chars, chars);
  return chars;
}

// Reads a block of `chars` into `to` (less only at the end of the text).
result<void> block_reader::read_block(char* to, std::size_t chars, std::size_t& got,
                                      bool& at_end) const {
  got = 0;
  while (got < chars && !at_end) {
    const result<std::size_t> r = source_({to + got, chars - got});
    if (!r) return r.failure();
    if (*r == 0) at_end = true;
    got += *r;
  }
  return {};
}

void block_reader::start_read_ahead() {
  if (!may_read_ahead_ || at_end_ || ahead_.pending) return;
  if (!ahead_.data) {
    ahead_.capacity = room_for_cut_word + sizes_.most_chars;
    ahead_.data.reset(new char[ahead_.capacity]);
  }
  ahead_.pending = true;
  ahead_.at_end = false;
  ++counts_.read_ahead;
  // Only this reader's block and its fields are written there.
  const auto read = [this, chars = take_block_chars()](unsigned) {
    ahead_.status =
        read_block(ahead_.data.get() + room_for_cut_word, chars, ahead_.got, ahead_.at_end);
  };
  ahead_.job = platform::thread_pool::shared().start(1, read);
  // Where the pool started no thread, the block is read here, and fill() takes it in the same way.
  if (ahead_.job.started() == 0) read(0);
}

result<void> block_reader::fill() {
  const std::size_t kept = end_ - begin_;
  if (ahead_.pending) {
    ahead_.job.join();
    ahead_.pending = false;
    if (!ahead_.status) return ahead_.status;
  }
  // Looked at after the join, so that a cancelled fill() leaves no thread writing to ahead_.
  if (stop_requested(stop_)) return cancelled();
  // An empty block that found the end counts too: it is what sets at_end_.
  if (ahead_.got > 0 || ahead_.at_end) {
    const std::size_t got = std::exchange(ahead_.got, 0);
    at_end_ = std::exchange(ahead_.at_end, false);
    if (kept <= room_for_cut_word) {
      // The unread bytes go right before the block: 10 of them start at 246, the block at 256, and
      // only those 10 are copied.
      const std::size_t start = room_for_cut_word - kept;
      std::memcpy(ahead_.data.get() + start, first(), kept);
      // Offsets are unsigned: buffer_[0] may lie before the text's start.
      buffer_offset_ += begin_ - start;
      std::swap(buffer_, ahead_.data);
      std::swap(capacity_, ahead_.capacity);
      begin_ = start;
      end_ = room_for_cut_word + got;
      return {};
    }
    keep_unread(kept + got);
    std::memcpy(buffer_.get() + end_, ahead_.data.get() + room_for_cut_word, got);
    end_ += got;
    return {};
  }
  const std::size_t chars = take_block_chars();
  keep_unread(kept + chars);
  std::size_t got = 0;
  result<void> r = read_block(buffer_.get() + end_, chars, got, at_end_);
  // Bytes that came before a failure stay unread, not lost.
  end_ += got;
  return r;
}

// Moves the unread bytes to the front of a buffer with room for `room`.
void block_reader::keep_unread(std::size_t room) {
  const std::size_t kept = end_ - begin_;
  // Even a small block gets a buffer of this size, since fill() may swap it into ahead_, where
  // start_read_ahead() reuses it without checking its capacity.
  const std::size_t least = room_for_cut_word + sizes_.most_chars;
  if (capacity_ < std::max(room, least)) {
    // Doubling keeps the copying low for a word that spans many blocks: with capacity 1256 and
    // room 1500 needed, it becomes 2512.
    const std::size_t capacity = std::max({room, least, 2 * capacity_});
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (kept > 0) std::memcpy(bigger.get(), first(), kept);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  } else if (kept > 0 && begin_ > 0) {
    std::memmove(buffer_.get(), first(), kept);
  }
  // begin_ drops to 0 as the offset grows by it, so offset_of(first()) is unchanged.
  buffer_offset_ += begin_;
  begin_ = 0;
  end_ = kept;
}

}  // namespace tabfunc
