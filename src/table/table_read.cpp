#include "table/table_read.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "number/number_parse.h"
#include "platform/thread_pool.h"
#include "platform/threads.h"
#include "table/word_scan.h"

namespace tabfunc {

namespace {

// The reason a count is refused, as the reader tells it.
std::string count_refusal(count_error e, std::string_view word) {
  if (e == count_error::not_whole) return "the count '" + brief(word) + "' is not a whole number";
  if (e == count_error::negative) return "the count " + brief(word) + " is negative";
  return "the count " + brief(word) + " is beyond the 32-bit range";
}

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

refusal word_refusal(std::size_t line, const chunk& c) {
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
  return refused(why);
}

// The blocks for `options` on `threads` threads: a few chunks a thread,
// the first one chunk a thread. A text of known size smaller than a chunk
// needs no block larger than itself and the byte that shows its end: a
// file of a few bytes takes a few bytes, not megabytes, to read (a text
// that turns out longer is read in more blocks of that size). Larger texts
// keep the usual blocks, whose memory the program's limits were measured
// with.
block_sizes blocks_for(const read_options& options, std::size_t chunk_chars, unsigned threads) {
  std::size_t most = std::max<std::size_t>(chunk_chars * read_chunks_per_thread * threads, 4);
  if (options.size_hint != 0 && options.size_hint < chunk_chars) {
    most = std::max<std::size_t>(static_cast<std::size_t>(options.size_hint) + 1, 4);
  }
  return {std::min(most, std::max<std::size_t>(chunk_chars * threads, 4)), most};
}

// Skips a byte order mark at the start of the text.
result<void> skip_byte_order_mark(block_reader& blocks) {
  while (blocks.unread().size() < byte_order_mark.size() && !blocks.at_end()) {
    if (result<void> r = blocks.fill(); !r) return r;
  }
  if (blocks.unread().substr(0, byte_order_mark.size()) == byte_order_mark) {
    blocks.skip(byte_order_mark.size());
  }
  return {};
}

// The first word after white space, whole, or as much of it as shows
// that it is no count; empty at the end of the text. Its line is
// blocks.line().
result<std::string_view> count_word(block_reader& blocks) {
  for (;;) {
    const char* p = blocks.first();
    while (p != blocks.last() && is_space(*p)) ++p;
    blocks.take_to(p);
    const char* e = p;
    while (e != blocks.last() && !is_space(*e)) ++e;
    const std::string_view word(p, static_cast<std::size_t>(e - p));
    if (e != blocks.last() || blocks.at_end()) return word;
    if (word.size() >= brief_bytes && never_a_count(word)) return word;
    if (result<void> r = blocks.fill(); !r) return r.failure();
  }
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The words on the line of `word` after it, as far as the bytes read show
// them: 0, 1, or 2 for two or more. A line that the bytes read do not end
// (the end of the text ends its line) gives 1 where they show no more: it
// may hold just one.
int words_after_on_its_line(const block_reader& blocks, std::string_view word) {
  const char* p = word.data() + word.size();
  int words = 0;
  for (;;) {
    while (p != blocks.last() && is_space(*p) && !is_line_end(*p)) ++p;
    if (p == blocks.last()) return blocks.at_end() ? words : 1;
    if (is_line_end(*p) || words == 2) return words;
    ++words;
    while (p != blocks.last() && !is_space(*p)) ++p;
  }
}

// The room to reserve for the points of a text of which `read` characters
// held `points` points and `rest` remain: as many more as the same share
// holds, with an eighth more, never more than `most` (the count) nor than
// four characters a pair allow. A count that the text's size seems to
// allow is no reason to reserve its memory: the text may hold a word that
// is no number first.
std::uint64_t room_for_points(std::size_t points, std::uint64_t read, std::uint64_t rest,
                              std::uint64_t most) {
  if (read == 0 || rest <= read) return 0;
  const long double per_char = static_cast<long double>(points) / static_cast<long double>(read);
  const long double expected = per_char * static_cast<long double>(rest) * 9 / 8 + 16;
  std::uint64_t room = std::min(rest / 4, most);
  if (expected < static_cast<long double>(room)) room = static_cast<std::uint64_t>(expected);
  return room;
}

// The two ways a text is read: the read layout, a count and its pairs; or
// one point a line, the first word the first abscissa, tried while the
// lines hold pairs (the read layout takes over at the first that does not).
enum class layout { count_and_pairs, point_a_line };

class table_reader {
 public:
  table_reader(const text_source& source, const read_options& options)
      : options_(options),
        chunk_chars_(std::max<std::size_t>(options.chunk_chars, 1)),
        threads_(platform::resolve_threads(options.threads)),
        blocks_(source, blocks_for(options, chunk_chars_, threads_),
                threads_ > 1 && options.size_hint != 0, options.stop) {}

  result<table_text> read() {
    if (result<void> r = skip_byte_order_mark(blocks_); !r) return r.failure();
    result<std::string_view> word = count_word(blocks_);
    if (!word) return word.failure();
    if (word->empty()) return refused("the file is empty: no count");
    count_line_ = blocks_.line();
    count_end_ = blocks_.offset_of(word->data() + word->size());
    count_error_ = parse_count(*word, count_);
    if (count_error_ != count_error::none) {
      count_refusal_ = at_line(count_line_) + count_refusal(count_error_, *word);
    }
    // One point a line where the line holds another word, as far as the
    // first block shows; the lines decide.
    const int beside = words_after_on_its_line(blocks_, *word);
    facts_.count_shares_its_line = beside != 0;
    if (double first = 0; beside == 1 && parse_number(*word, first) == number_error::none) {
      layout_ = layout::point_a_line;
      limit_ = std::numeric_limits<std::size_t>::max();
    } else if (result<bool> done = start_pairs(*word); !done || *done) {
      return finish(done);
    }
    for (;;) {
      result<bool> done = convert_block();
      if (!done || *done) return finish(done);
      if (result<void> r = blocks_.fill(); !r) return r.failure();
    }
  }

 private:
  // Starts the read layout after the count `word`: true where no pair is
  // due, refused where the count is.
  result<bool> start_pairs(std::string_view word) {
    if (count_error_ != count_error::none) return refused(count_refusal_);
    layout_ = layout::count_and_pairs;
    blocks_.take_to(word.data() + word.size());
    limit_ = 2 * static_cast<std::size_t>(count_);
    return limit_ == 0;
  }

  result<table_text> finish(const result<bool>& done) {
    if (!done) return done.failure();
    if (options_.size_hint != 0) facts_.words_after = words_after_ + blocks_.take_rest();
    facts_.one_point_a_line = layout_ == layout::point_a_line;
    if (facts_.one_point_a_line) facts_.count_shares_its_line = false;
    pts_.resize(numbers_ / 2);
    return table_text{std::move(pts_), facts_, {blocks_.counts(), reserved_}};
  }

  result<bool> convert_block();
  result<bool> commit_chunks(const std::vector<chunk>& chunks, std::size_t words, const char* last);
  result<bool> leave_point_a_line();
  void reserve_room(std::size_t numbers, const char* last);
  result<void> count_fits();

  const read_options& options_;
  const std::size_t chunk_chars_;
  const unsigned threads_;
  block_reader blocks_;

  layout layout_ = layout::count_and_pairs;
  int count_ = 0;
  count_error count_error_ = count_error::none;
  std::size_t count_line_ = 1;
  std::uint64_t count_end_ = 0;      // the offset in the text just after the count
  std::string count_refusal_;        // where the count is none
  std::size_t limit_ = 0;            // the numbers due: twice the count
  std::size_t numbers_ = 0;          // the numbers read so far
  std::size_t open_line_words_ = 0;  // one point a line: the words of the line still open
  table_points pts_;                 // unwritten beyond the numbers read
  std::size_t reserved_ = 0;
  // The words of the last block read beyond the last pair.
  std::uint64_t words_after_ = 0;
  text_facts facts_;
};

// Converts the unread words that are surely whole: true once the last
// number due is read, refused at the first word that is no number (or at
// the end of the text, before the last pair), false where more text is
// needed.
result<bool> table_reader::convert_block() {
  const char* const first = blocks_.first();
  const char* last = blocks_.last();
  if (!blocks_.at_end()) {
    // The words before the last white space have ended.
    const char* cut = last;
    while (cut != first && !is_space(cut[-1])) --cut;
    const std::string_view tail(cut, static_cast<std::size_t>(last - cut));
    if (cut != first || tail.size() < brief_bytes || !never_a_number(tail)) last = cut;
  }
  if (first != last) {
    const unsigned threads =
        static_cast<std::size_t>(last - first) < options_.parallel_chars ? 1 : threads_;
    std::vector<chunk> chunks =
        cut_into_chunks(first, last, blocks_.before(), chunk_chars_, threads);
    std::size_t words = 0;
    for (chunk& c : chunks) {
      c.first_number = numbers_ + words;
      words += c.seen.words;
    }
    const std::size_t have = std::min(limit_, numbers_ + words);
    reserve_room(have, last);
    pts_.resize(std::max(pts_.size(), (have + 1) / 2));
    point* const out = pts_.data();
    if (have < limit_) blocks_.start_read_ahead();
    const std::size_t limit = limit_;
    const bool by_lines = layout_ == layout::point_a_line;
    platform::thread_pool::shared().for_each(chunks.size(), threads, [&](std::size_t i) {
      if (by_lines) {
        convert_lines(chunks[i], out);
      } else if (chunks[i].first_number < limit) {
        convert(chunks[i], limit, out);
      }
    });
    if (result<bool> done = commit_chunks(chunks, words, last); !done || *done) return done;
  }
  if (blocks_.at_end() && blocks_.unread().empty()) {
    if (layout_ == layout::point_a_line) {
      if (open_line_words_ == 0 || open_line_words_ == 2) return true;
      return leave_point_a_line();
    }
    if (result<void> holds = count_fits(); !holds) return holds.failure();
    return refused("the file ends after " + std::to_string(numbers_ / 2) + " of " +
                   std::to_string(count_) + " points");
  }
  return false;
}

// Takes the converted chunks of a block that ends at `last` and holds
// `words` words: true once the last number due is read.
result<bool> table_reader::commit_chunks(const std::vector<chunk>& chunks, std::size_t words,
                                         const char* last) {
  std::size_t breaks = 0;
  char before = blocks_.before();
  std::size_t open = open_line_words_;
  for (const chunk& c : chunks) {
    if (layout_ == layout::point_a_line) {
      if (c.error != number_error::none || !carry_line(open, c.lines)) return leave_point_a_line();
    } else if (c.error != number_error::none) {
      const std::size_t line =
          blocks_.line() + breaks + count_text(c.first, c.bad.data(), before).breaks;
      // Worded before reading on moves the word. A count larger than the
      // text can hold is told first, as it is found before any pair is read.
      refusal why = word_refusal(line, c);
      if (result<void> holds = count_fits(); !holds) return holds.failure();
      return why;
    }
    breaks += c.seen.breaks;
    before = c.last[-1];
  }
  const std::size_t have = std::min(limit_, numbers_ + words);
  words_after_ = numbers_ + words - have;
  numbers_ = have;
  open_line_words_ = open;
  blocks_.take_counted(last, breaks);
  return numbers_ == limit_;
}

// The text turned out not to hold one point a line: read as the read
// layout from the count on, the numbers read so far (all after the count
// but the one it was read as) kept. Called with the block whose lines
// broke the pattern not yet taken.
result<bool> table_reader::leave_point_a_line() {
  if (count_error_ != count_error::none) return refused(count_refusal_);
  layout_ = layout::count_and_pairs;
  limit_ = 2 * static_cast<std::size_t>(count_);
  if (numbers_ == 0) {
    // The count is still unread: it starts the unread bytes.
    blocks_.take_to(blocks_.first() + (count_end_ - blocks_.offset_of(blocks_.first())));
  } else {
    auto* numbers = reinterpret_cast<double*>(pts_.data());
    std::memmove(numbers, numbers + 1, (numbers_ - 1) * sizeof(double));
    --numbers_;
  }
  if (numbers_ >= limit_) {
    words_after_ = numbers_ - limit_;
    numbers_ = limit_;
    return true;
  }
  if (limit_ == 0) return true;
  return convert_block();
}

// Reserves room for the points once a block shows how many the text
// holds, about (see room_for_points): `numbers` of them up to `last`. Not
// where the whole text is read: the points of its last block are all
// there are.
void table_reader::reserve_room(std::size_t numbers, const char* last) {
  if (options_.size_hint == 0 || reserved_ != 0 || numbers < 2 || blocks_.at_end()) return;
  const std::uint64_t start = layout_ == layout::count_and_pairs ? count_end_ : 0;
  const std::uint64_t read = blocks_.offset_of(last) - start;
  const std::uint64_t rest = options_.size_hint > start ? options_.size_hint - start : 0;
  const std::uint64_t most = layout_ == layout::count_and_pairs
                                 ? static_cast<std::uint64_t>(count_)
                                 : std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t room = room_for_points(numbers / 2, read, rest, most);
  if (room <= pts_.size()) return;
  pts_.reserve(static_cast<std::size_t>(room));
  reserved_ = static_cast<std::size_t>(room);
}

// Whether the text after the count holds four characters a pair: as the
// size hint says where it says so (a file of gigabytes of one bad word is
// refused at that word at once), or else as far as reading on shows. Where
// it does not, the line where the text ends is named.
result<void> table_reader::count_fits() {
  const auto needed = static_cast<std::uint64_t>(count_) * 4;
  if (options_.size_hint >= count_end_ && options_.size_hint - count_end_ >= needed) return {};
  if (result<void> r = blocks_.read_on_to(count_end_ + needed); !r) return r;
  if (blocks_.offset_of(blocks_.last()) - count_end_ >= needed) return {};
  const std::size_t line = blocks_.last_line();
  return refused(at_line(line) + "the file ends, and the count " + std::to_string(count_) +
                 " is more than it holds");
}

}  // namespace

result<table_text> read_table(const text_source& source, const read_options& options) {
  return table_reader(source, options).read();
}

result<table_text> read_table(std::string_view text, const read_options& options) {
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

}  // namespace tabfunc
