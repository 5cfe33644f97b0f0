#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/progress.h"
#include "core/result.h"
#include "platform/thread_pool.h"

namespace tabfunc {

/// Where the reader of table text gets its bytes: fills the start of
/// `buffer` with the next bytes of the text and returns how many; 0 only at
/// the end of the text. Refused where reading failed (the reason is passed
/// on as it is).
using text_source = std::function<result<std::size_t>(std::span<char> buffer)>;

/// The sizes of the blocks a block_reader reads: the first of
/// `first_chars`, each next one twice the one before up to `most_chars`
/// (a text of known size below a block may be read in smaller ones).
struct block_sizes {
  std::size_t first_chars = 4;
  std::size_t most_chars = 4;
};

/// What a block_reader did, counted as it reads.
struct block_counts {
  /// Blocks asked of the source, those read ahead on another thread
  /// included, and the characters asked for in the largest of them.
  std::size_t blocks = 0;
  std::size_t read_ahead = 0;
  std::size_t largest_block_chars = 0;
};

/// A text read from its source in bounded blocks into one buffer: the bytes
/// read and not yet taken lie in [first(), last()), and fill() moves them to
/// the front and reads a block after them. It knows the line of first() and
/// the byte before it, as the taker tells it how far it took. On request
/// the next block is read ahead on a thread of the pool.
class block_reader {
 public:
  /// Reads `source` in blocks of `sizes`; `stop` is polled before each
  /// block is taken. With `read_ahead`, the next block may be read on
  /// another thread (only for a source that cannot wait for ever, a file:
  /// that thread gets no signal).
  block_reader(const text_source& source, block_sizes sizes, bool read_ahead, stop_request stop);

  const char* first() const { return buffer_.get() + begin_; }
  const char* last() const { return buffer_.get() + end_; }
  std::string_view unread() const { return {first(), end_ - begin_}; }
  /// Whether the source has ended: no byte lies beyond last().
  bool at_end() const { return at_end_; }
  /// The line of first(), from 1, and the byte before it (a blank at the
  /// start of the text).
  std::size_t line() const { return line_; }
  char before() const { return before_; }
  /// The offset in the text of `p`, a pointer in [first(), last()].
  std::uint64_t offset_of(const char* p) const {
    return buffer_offset_ + static_cast<std::size_t>(p - buffer_.get());
  }
  const block_counts& counts() const { return counts_; }

  /// Takes `n` unread bytes that belong to no word nor line (a byte order
  /// mark): before() stays as it was.
  void skip(std::size_t n) { begin_ += n; }
  /// Takes the bytes up to `p` in [first(), last()], counting their lines.
  void take_to(const char* p);
  /// The same where the taker counted `breaks` line ends in them.
  void take_counted(const char* p, std::size_t breaks);
  /// Takes every unread byte and reads on to the end of the text, counting
  /// words and lines: the words, or those up to where reading failed.
  std::uint64_t take_rest();

  /// Takes every unread byte and reads on until the bytes read reach the
  /// offset `end` in the text or the text ends.
  result<void> read_on_to(std::uint64_t end);
  /// The line of the last byte taken (1 where none is): the line where the
  /// text ends once all of it is taken.
  std::size_t last_line() const {
    return before_ == '\n' || before_ == '\r' ? std::max<std::size_t>(line_ - 1, 1) : line_;
  }

  /// Reads the next block after the unread bytes (less only at the end of
  /// the text), or takes the block read ahead. Refused where the source
  /// refuses, and as cancelled where `stop` is set.
  result<void> fill();
  /// Starts reading the next block on a thread of the pool, where allowed
  /// and not at the end; fill() takes it.
  void start_read_ahead();

 private:
  std::size_t take_block_chars();
  result<void> read_block(char* to, std::size_t chars, std::size_t& got, bool& at_end) const;
  void keep_unread(std::size_t room);

  // Room before a block read ahead for the end of a word that the block
  // before it cut, so that the word needs no second copy.
  static constexpr std::size_t room_for_cut_word = 256;

  const text_source& source_;
  const block_sizes sizes_;
  const bool may_read_ahead_;
  const stop_request stop_;

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;             // the first byte not yet taken
  std::size_t end_ = 0;               // the end of the bytes read
  std::uint64_t buffer_offset_ = 0;   // the offset in the text of buffer_[0]
  std::size_t next_block_chars_ = 0;  // see take_block_chars
  bool at_end_ = false;
  std::size_t line_ = 1;
  char before_ = ' ';
  block_counts counts_;

  struct block_ahead {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t got = 0;
    bool at_end = false;
    bool pending = false;
    result<void> status;
    platform::thread_pool::group job;  // last: joined before the buffer goes
  };
  block_ahead ahead_;
};

}  // namespace tabfunc
