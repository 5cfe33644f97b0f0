#include "table/table_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/text.h"
#include "number/number_parse.h"
#include "platform/parallel.h"
#include "platform/thread_pool.h"
#include "platform/threads.h"

namespace tabfunc {

namespace {

// The reason a count is refused, as the reader tells it.
std::string count_refusal(count_error e, std::string_view word) {
  if (e == count_error::not_whole) return "the count '" + brief(word) + "' is not a whole number";
  if (e == count_error::negative) return "the count " + brief(word) + " is negative";
  return "the count " + brief(word) + " is beyond the 32-bit range";
}

// White space as a bit, without branches, so that the counting loop below
// runs on vectors: blank, or tab to carriage return.
inline unsigned char space_bit(unsigned char c) {
  return static_cast<unsigned char>(
      static_cast<unsigned>(c == ' ') |
      static_cast<unsigned>(static_cast<unsigned char>(c - '\t') < 5));
}

// Whether `c` ends a line: "\r", or "\n" but not after "\r".
inline unsigned char break_bit(unsigned char prev, unsigned char c) {
  return static_cast<unsigned char>(
      static_cast<unsigned>(c == '\r') |
      (static_cast<unsigned>(c == '\n') & static_cast<unsigned>(prev != '\r')));
}

struct counts {
  std::size_t words = 0;
  std::size_t breaks = 0;  // line ends: "\r", and "\n" but not after "\r"
};

// Words starting and lines ending in [first, last); `before` is the byte
// before `first` (a blank at the start of the text).
counts count_text(const char* first, const char* last, char before) {
  const auto* p = reinterpret_cast<const unsigned char*>(first);
  const auto n = static_cast<std::size_t>(last - first);
  if (n == 0) return {};
  const auto prev = static_cast<unsigned char>(before);
  counts c{static_cast<std::size_t>(space_bit(prev) & (space_bit(p[0]) ^ 1u)),
           break_bit(prev, p[0])};
  // Counted in runs of at most 255 bytes in byte-wide sums, which the
  // compiler keeps in vector lanes: many times faster than wide sums.
  for (std::size_t i = 1; i < n;) {
    const std::size_t run = std::min<std::size_t>(n - i, 255);
    unsigned char words = 0;
    unsigned char breaks = 0;
    for (std::size_t k = i; k < i + run; ++k) {
      words = static_cast<unsigned char>(words + (space_bit(p[k - 1]) & (space_bit(p[k]) ^ 1u)));
      breaks = static_cast<unsigned char>(breaks + break_bit(p[k - 1], p[k]));
    }
    c.words += words;
    c.breaks += breaks;
    i += run;
  }
  return c;
}

// A run of text cut at white space, converted on one thread.
struct chunk {
  const char* first = nullptr;
  const char* last = nullptr;
  counts seen;
  std::size_t first_number = 0;  // the index in the table of its first number
  // Where its conversion stopped at a word that is no number.
  std::string_view bad;
  number_error error = number_error::none;
};

// Converts the words of `c` into numbers `c.first_number` on, up to `limit`
// (number k is pts[k / 2].x or .y); stops at the first word that is none.
void convert(chunk& c, std::size_t limit, point* pts) {
  const char* p = c.first;
  std::size_t k = c.first_number;
  while (k < limit) {
    while (p != c.last && is_space(*p)) ++p;
    if (p == c.last) return;
    const char* start = p;
    while (p != c.last && !is_space(*p)) ++p;
    const std::string_view word(start, static_cast<std::size_t>(p - start));
    point& at = pts[k / 2];
    const number_error e = parse_number(word, k % 2 == 0 ? at.x : at.y);
    if (e != number_error::none) {
      c.bad = word;
      c.error = e;
      return;
    }
    ++k;
  }
}

class table_reader {
 public:
  table_reader(const text_source& source, const read_options& options)
      : source_(source),
        options_(options),
        chunk_chars_(std::max<std::size_t>(options.chunk_chars, 1)),
        threads_(platform::resolve_threads(options.threads)),
        block_chars_(known_size_block(
            std::max<std::size_t>(chunk_chars_ * platform::read_chunks_per_thread * threads_, 4),
            options.size_hint)),
        next_block_chars_(
            std::min(block_chars_, std::max<std::size_t>(chunk_chars_ * threads_, 4))) {}

  result<table_points> read() {
    if (result<void> r = fill(); !r) return r.failure();
    while (end_ - begin_ < byte_order_mark.size() && !eof_) {
      if (result<void> r = fill(); !r) return r.failure();
    }
    if (unread().substr(0, byte_order_mark.size()) == byte_order_mark) {
      begin_ += byte_order_mark.size();
    }

    result<std::string_view> count_word = next_word();
    if (!count_word) return count_word.failure();
    if (count_word->empty()) return refused("the file is empty: no count");
    int count = 0;
    if (const count_error e = parse_count(*count_word, count); e != count_error::none) {
      return refused(at_line(line_) + count_refusal(e, *count_word));
    }
    begin_ = static_cast<std::size_t>(count_word->data() + count_word->size() - buf_.get());
    before_ = count_word->back();
    count_end_ = offset() + begin_;
    n_ = static_cast<std::size_t>(count);
    if (n_ == 0) {
      count_words_after_pairs();
      return table_points();
    }

    // Room for the points only as far as the text can hold them, four
    // characters a pair.
    if (options_.size_hint > count_end_) {
      pts_.reserve(std::min<std::uint64_t>(n_, (options_.size_hint - count_end_) / 4));
    }
    for (;;) {
      result<bool> done = convert_block();
      if (!done) return done.failure();
      if (*done) {
        count_words_after_pairs();
        return std::move(pts_);
      }
      if (result<void> r = fill(); !r) return r.failure();
    }
  }

 private:
  std::string_view unread() const { return {buf_.get() + begin_, end_ - begin_}; }
  std::uint64_t offset() const { return base_; }

  // A text of known size smaller than a chunk needs no block larger than
  // itself and the byte that shows its end: a file of a few bytes takes a
  // few bytes, not megabytes, to read. Only a hint: a text that turns out
  // longer is read in more blocks of that size. Larger texts keep the
  // usual blocks (never smaller than a chunk), whose memory the program's
  // limits were measured with.
  std::size_t known_size_block(std::size_t block, std::uint64_t size_hint) const {
    if (size_hint == 0 || size_hint >= chunk_chars_) return block;
    return std::max<std::size_t>(static_cast<std::size_t>(size_hint) + 1, 4);
  }

  static std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

  // The size of the next block to read. The first blocks are smaller, one
  // chunk a thread and then twice the one before up to block_chars_, so
  // that converting starts sooner and the next block is read meanwhile.
  std::size_t take_block_chars() {
    const std::size_t chars = next_block_chars_;
    next_block_chars_ = std::min(block_chars_, 2 * chars);
    return chars;
  }

  // Reads a block of `chars` into `to` (less only at the end of the text).
  result<void> read_block(char* to, std::size_t chars, std::size_t& got, bool& eof) const {
    got = 0;
    while (got < chars && !eof) {
      const result<std::size_t> r = source_({to + got, chars - got});
      if (!r) return r.failure();
      if (*r == 0) eof = true;
      got += *r;
    }
    return {};
  }

  // Starts reading the next block on a thread of the pool, while the words
  // read so far are converted, where more than one thread may be used. Only
  // for a source of known size (a file):
  // that thread gets no signal, and a read of a pipe may wait for ever.
  // Where the room for every point is reserved, the same thread also makes
  // room for about `points` more (unwritten: the converting threads touch
  // their memory first); meanwhile only the points' memory is written, not
  // pts_.
  void read_ahead(std::size_t points) {
    if (threads_ < 2 || options_.size_hint == 0 || eof_ || ahead_.pending) return;
    if (!ahead_.data) {
      ahead_.data.reset(new char[gap + block_chars_]);
      ahead_.capacity = gap + block_chars_;
    }
    ahead_.pending = true;
    ahead_.eof = false;
    const auto read = [this, points, chars = take_block_chars()](unsigned) {
      ahead_.status = read_block(ahead_.data.get() + gap, chars, ahead_.got, ahead_.eof);
      if (pts_.capacity() >= n_) pts_.resize(std::min(n_, pts_.size() + points + points / 4));
    };
    ahead_.job = platform::thread_pool::shared().start(1, read);
    if (ahead_.job.started() == 0) read(0);
  }

  // Moves the unread bytes to the front and reads a block after them (less
  // only at the end of the text), or takes the block read ahead.
  result<void> fill() {
    const std::size_t kept = end_ - begin_;
    if (ahead_.pending) {
      ahead_.job.join();
      ahead_.pending = false;
      if (!ahead_.status) return ahead_.status;
    }
    if (stop_requested(options_.stop)) return cancelled();
    if (ahead_.got > 0 || ahead_.eof) {
      const std::size_t got = std::exchange(ahead_.got, 0);
      eof_ = std::exchange(ahead_.eof, false);
      if (kept <= gap) {
        // The end of a cut word goes just before the block: no copy of it.
        std::memcpy(ahead_.data.get() + gap - kept, buf_.get() + begin_, kept);
        // Offsets are unsigned: buf_[0] may lie before the text's start.
        base_ += begin_ - (gap - kept);
        std::swap(buf_, ahead_.data);
        std::swap(capacity_, ahead_.capacity);
        begin_ = gap - kept;
        end_ = gap + got;
        return {};
      }
      keep_unread(kept + got);
      std::memcpy(buf_.get() + end_, ahead_.data.get() + gap, got);
      end_ += got;
      return {};
    }
    keep_unread(kept + block_chars_);
    std::size_t got = 0;
    result<void> r = read_block(buf_.get() + end_, take_block_chars(), got, eof_);
    end_ += got;
    return r;
  }

  // Moves the unread bytes to the front of a buffer of room for `room`.
  void keep_unread(std::size_t room) {
    const std::size_t kept = end_ - begin_;
    if (capacity_ < std::max(room, gap + block_chars_)) {
      const std::size_t capacity = std::max({room, gap + block_chars_, 2 * capacity_});
      std::unique_ptr<char[]> bigger(new char[capacity]);
      if (kept > 0) std::memcpy(bigger.get(), buf_.get() + begin_, kept);
      buf_ = std::move(bigger);
      capacity_ = capacity;
    } else if (kept > 0 && begin_ > 0) {
      std::memmove(buf_.get(), buf_.get() + begin_, kept);
    }
    base_ += begin_;
    begin_ = 0;
    end_ = kept;
  }

  // The next word after white space, whole, or as much of it as shows that
  // it is no count; empty at the end of the text. Lines are counted up to
  // its start.
  result<std::string_view> next_word() {
    for (;;) {
      const char* const first = buf_.get() + begin_;
      const char* const last = buf_.get() + end_;
      const char* p = first;
      while (p != last && is_space(*p)) ++p;
      line_ += count_text(first, p, before_).breaks;
      if (p != first) before_ = p[-1];
      begin_ = static_cast<std::size_t>(p - buf_.get());
      const char* e = p;
      while (e != last && !is_space(*e)) ++e;
      const std::string_view word(p, static_cast<std::size_t>(e - p));
      if ((e != last || eof_) || (word.size() >= brief_bytes && never_a_count(word))) return word;
      if (result<void> r = fill(); !r) return r.failure();
    }
  }

  // Converts the unread words that are surely whole: true once the last
  // pair is read, refused at the first word that is no number (or at the
  // end of the text, before the last pair), false where more text is needed.
  result<bool> convert_block() {
    const char* const first = buf_.get() + begin_;
    const char* last = buf_.get() + end_;
    if (!eof_) {
      // The words before the last white space have ended.
      const char* cut = last;
      while (cut != first && !is_space(cut[-1])) --cut;
      const std::string_view tail(cut, static_cast<std::size_t>(last - cut));
      if (cut != first || tail.size() < brief_bytes || !never_a_number(tail)) last = cut;
    }
    if (first != last) {
      std::vector<chunk> chunks = cut_into_chunks(first, last);
      std::size_t words = 0;
      for (chunk& c : chunks) {
        c.first_number = numbers_ + words;
        words += c.seen.words;
      }
      const std::size_t limit = 2 * n_;
      const std::size_t have = std::min(limit, numbers_ + words);
      pts_.resize(std::max(pts_.size(), (have + 1) / 2));
      point* const out = pts_.data();
      if (have < limit) read_ahead(words / 2);
      const unsigned threads =
          static_cast<std::size_t>(last - first) < options_.parallel_chars ? 1 : threads_;
      platform::thread_pool::shared().for_each(chunks.size(), threads, [&](std::size_t i) {
        if (chunks[i].first_number < limit) convert(chunks[i], limit, out);
      });
      std::size_t line = line_;
      char before = before_;
      for (const chunk& c : chunks) {
        if (c.error != number_error::none) {
          line += count_text(c.first, c.bad.data(), before).breaks;
          return refuse_word(line, c);
        }
        line += c.seen.breaks;
        before = c.last[-1];
      }
      // The words of the block beyond the last pair, where it is read.
      words_after_ = numbers_ + words - have;
      numbers_ = have;
      line_ = line;
      before_ = before;
      begin_ = static_cast<std::size_t>(last - buf_.get());
      if (numbers_ == limit) return true;
    }
    if (eof_ && begin_ == end_) {
      result<void> holds = count_fits();
      if (!holds) return holds.failure();
      return refused("the file ends after " + std::to_string(numbers_ / 2) + " of " +
                     std::to_string(n_) + " points");
    }
    return false;
  }

  // Where asked to, counts the words from the unread bytes to the end of a
  // text of known size; those of the text that could be read, where
  // reading fails.
  void count_words_after_pairs() {
    if (options_.words_after == nullptr || options_.size_hint == 0) return;
    std::uint64_t words = words_after_;
    for (;;) {
      words += count_text(buf_.get() + begin_, buf_.get() + end_, before_).words;
      if (end_ != begin_) before_ = buf_[end_ - 1];
      begin_ = end_;
      if (eof_ || !fill()) break;
    }
    *options_.words_after = words;
  }

  // Cuts [first, last) into the slices of chunk_chars_ that
  // platform::slice_count gives, each end moved on to white space so that no
  // word is cut (a slice left empty is dropped), and counts them on the
  // threads.
  std::vector<chunk> cut_into_chunks(const char* first, const char* last) {
    const auto chars = static_cast<std::size_t>(last - first);
    const unsigned threads = chars < options_.parallel_chars ? 1 : threads_;
    const std::size_t slices = platform::slice_count(chars, chunk_chars_, threads);
    std::vector<chunk> chunks;
    const char* p = first;
    for (std::size_t k = 1; k <= slices && p != last; ++k) {
      const char* end = k == slices ? last : first + k * chunk_chars_;
      if (end <= p) continue;
      while (end != last && !is_space(*end)) ++end;
      chunk c;
      c.first = p;
      c.last = end;
      chunks.push_back(c);
      p = end;
    }
    platform::thread_pool::shared().for_each(chunks.size(), threads, [&](std::size_t i) {
      chunk& c = chunks[i];
      c.seen = count_text(c.first, c.last, i == 0 ? before_ : c.first[-1]);
    });
    return chunks;
  }

  refusal refuse_word(std::size_t line, const chunk& c) {
    // Appended piece by piece: in an optimised build g++ 12 inlines
    // "'" + std::string down to basic_string::_M_replace and warns, falsely,
    // that a memcpy of 2^63 bytes there may overlap (-Wrestrict).
    std::string why = at_line(line);
    if (c.error == number_error::not_a_number) {
      why += '\'';
      why += brief(c.bad);
      why += "' is not a number";
    } else {
      why += brief(c.bad);
      why += " is too large for a double";
    }
    // A count larger than the text can hold is told first, as it is found
    // before any pair is read.
    if (result<void> holds = count_fits(); !holds) return holds.failure();
    return refused(why);
  }

  // Whether the text after the count holds four characters a pair; reads
  // on only as far as that takes.
  result<void> count_fits() {
    const auto needed = static_cast<std::uint64_t>(n_) * 4;
    while (!eof_ && offset() + end_ - count_end_ < needed) {
      begin_ = end_;
      if (result<void> r = fill(); !r) return r;
    }
    if (offset() + end_ - count_end_ < needed) {
      return refused("the count " + std::to_string(n_) + " is more than the file holds");
    }
    return {};
  }

  const text_source& source_;
  const read_options& options_;
  const std::size_t chunk_chars_;
  const unsigned threads_;
  const std::size_t block_chars_;

  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;         // the first byte not yet taken
  std::size_t end_ = 0;           // the end of the bytes read
  std::uint64_t base_ = 0;        // the offset in the text of buf_[0]
  std::size_t next_block_chars_;  // see take_block_chars
  bool eof_ = false;
  std::size_t line_ = 1;  // the line of buf_[begin_]
  char before_ = ' ';     // the byte before buf_[begin_]

  std::uint64_t count_end_ = 0;  // the offset in the text just after the count
  std::size_t n_ = 0;
  std::size_t numbers_ = 0;  // numbers of the pairs read so far
  table_points pts_;         // unwritten beyond the numbers converted
  // The words of the last block read beyond the last pair.
  std::size_t words_after_ = 0;

  // Room before a block read ahead for the end of a word that the block
  // before it cut.
  static constexpr std::size_t gap = 256;
  struct block_ahead {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t got = 0;
    bool eof = false;
    bool pending = false;
    result<void> status;
    platform::thread_pool::group job;  // last: joined before the buffer goes
  };
  block_ahead ahead_;
};

}  // namespace

result<table_points> read_table(const text_source& source, const read_options& options) {
  return table_reader(source, options).read();
}

result<table_points> read_table(std::string_view text, const read_options& options) {
  const text_source source = [&text](std::span<char> buffer) -> result<std::size_t> {
    const std::size_t n = std::min(buffer.size(), text.size());
    std::memcpy(buffer.data(), text.data(), n);
    text.remove_prefix(n);
    return n;
  };
  read_options sized = options;
  sized.size_hint = text.size();
  return read_table(source, sized);
}

namespace {

result<std::vector<point>> plain(result<table_points> pts) {
  if (!pts) return pts.failure();
  return std::vector<point>(pts->begin(), pts->end());
}

}  // namespace

result<std::vector<point>> parse_table(const text_source& source, const read_options& options) {
  return plain(read_table(source, options));
}

result<std::vector<point>> parse_table(std::string_view text, const read_options& options) {
  return plain(read_table(text, options));
}

}  // namespace tabfunc
