/*
 * Splits the dialogue's byte stream into choices and file names. Readers peek before they take a
 * byte, so the blank or line end after a word stays in the stream for the next reader. typed_ahead
 * decides whether to prompt, and by eating waiting blanks it drops the line end left after a
 * choice. Names are read first and judged later by name_problem, so that a refused name is already
 * out of the input.
 */
#include "main/menu_input.h"

#include <istream>
#include <utility>

#include "core/text.h"

namespace tabfunc {

namespace {

using traits = std::streambuf::traits_type;

void skip_space(std::streambuf& in) {
  while (is_space(in.sgetc())) in.sbumpc();
}

bool at_word(std::streambuf& in) {
  const int c = in.sgetc();
  return c != traits::eof() && !is_space(c);
}

// Reads the rest of a word, keeping its first `keep` bytes in `kept`;
// returns how many bytes it had.
std::uint64_t read_word(std::streambuf& in, std::string& kept, std::size_t keep) {
  std::uint64_t bytes = 0;
  for (int c; (c = in.sgetc()) != traits::eof() && !is_space(c); in.sbumpc()) {
    ++bytes;
    // Bytes past keep are counted but not stored; the count tells a cut word from a whole one.
    if (kept.size() < keep) kept.push_back(static_cast<char>(c));
  }
  return bytes;
}

// A byte order mark at the very start of the input is skipped. Returns the
// bytes read of what turned out to be no mark: the start of the first word.
std::string skip_byte_order_mark(std::streambuf& in) {
  std::string read;
  while (read.size() < byte_order_mark.size() &&
         in.sgetc() == traits::to_int_type(byte_order_mark[read.size()])) {
    read.push_back(static_cast<char>(in.sbumpc()));
  }
  return read == byte_order_mark ? std::string() : read;
}

}  // namespace

std::string shown_name(const typed_name& name) {
  if (name.text.empty()) return std::string(2, name.quote != 0 ? name.quote : '"');
  return brief(name.text);
}

choice_read menu_input::next_choice(const std::string& prompt) {
  // Asked again after each empty line, as a name is.
  while (opts_.ask && !typed_ahead()) {
    ask(prompt);
    const int c = in_.sgetc();
    if (c == traits::eof() || !is_space(c)) break;
    in_.sbumpc();
  }
  choice_read r;
  if (std::exchange(first_, false)) r.text = skip_byte_order_mark(in_);
  // Bytes that began like the mark are already taken and start the word, so blanks are skipped
  // only where r.text is empty.
  if (r.text.empty()) {
    skip_space(in_);
    if (!at_word(in_)) {
      r.end = true;
      return r;
    }
  }
  const std::uint64_t started = r.text.size();
  r.picked = choice_of(r.text, started + read_word(in_, r.text, brief_bytes));
  return r;
}

bool menu_input::typed_ahead() {
  // sgetc may wait for input, so it is called only while in_avail reports bytes.
  while (in_.in_avail() > 0) {
    if (!is_space(in_.sgetc())) return true;
    in_.sbumpc();
  }
  return false;
}

result<typed_name> menu_input::name(const std::string& prompt) {
  if (opts_.terminal) opts_.terminal->expect_file_name(true);
  result<typed_name> name = read_name(prompt);
  if (opts_.terminal) opts_.terminal->expect_file_name(false);
  return name;
}

result<typed_name> menu_input::read_name(const std::string& prompt) {
  while (!typed_ahead()) {
    if (opts_.ask) ask(prompt);
    const int c = in_.sgetc();
    if (c == traits::eof()) {
      if (opts_.terminal && opts_.terminal->take_interrupt()) return cancelled();
      return refused("input ended");
    }
    // A word byte is left in place and ends the loop through typed_ahead; a blank leads to another
    // prompt.
    if (is_space(c)) in_.sbumpc();
  }
  typed_name name;
  const int open = in_.sgetc();
  if (open != '"' && open != '\'') {
    name.bytes = read_word(in_, name.text, opts_.longest_name + 1);
    return name;
  }
  name.quote = static_cast<char>(in_.sbumpc());
  // The line feed is not taken, so after a missing quote the next choice is read from the
  // following line.
  for (int c; (c = in_.sgetc()) != traits::eof() && c != '\n'; in_.sbumpc()) {
    if (c == open) {
      in_.sbumpc();
      return name;
    }
    ++name.bytes;
    if (name.text.size() <= opts_.longest_name) name.text.push_back(static_cast<char>(c));
  }
  name.unclosed = true;
  return name;
}

void menu_input::ask(const std::string& prompt) {
  if (opts_.terminal) {
    opts_.terminal->prompt(prompt);
  } else if (opts_.prompts) {
    *opts_.prompts << prompt << std::flush;
  }
}

std::optional<std::string> menu_input::name_problem(const typed_name& name) const {
  if (name.unclosed) {
    const std::string quote(1, name.quote);
    return "a name that opens with " + quote + " needs a closing " + quote + " on its line";
  }
  if (name.bytes == 0) return "an empty name names no file";
  // Counts the path, not the text typed: with home "/home/u", "~/x" is 3 + (9 - 3) = 9 bytes.
  const std::uint64_t bytes = name.bytes + (path_of(name).size() - name.text.size());
  if (bytes > opts_.longest_name) {
    return "file name too long: " + std::to_string(bytes) + " bytes, at most " +
           std::to_string(opts_.longest_name);
  }
  // The length test has passed, so text holds the whole name and no NUL can hide in a dropped
  // part.
  if (name.text.find('\0') != std::string::npos) return "a file name cannot hold a NUL byte";
  return std::nullopt;
}

std::string menu_input::path_of(const typed_name& name) const {
  if (opts_.home.empty() || !name.text.starts_with("~/")) return name.text;
  std::string path = opts_.home;
  // Home "/" gives "/x" for "~/x", not "//x".
  if (path.back() == '/') path.pop_back();
  path.append(name.text, 1);
  return path;
}

}  // namespace tabfunc
