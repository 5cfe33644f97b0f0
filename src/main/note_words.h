#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "func/notes.h"
#include "number/number_format.h"

namespace tabfunc {

/// The notes on a table just loaded, as sentences without the file's name;
/// numbers as the format `fmt` writes them.
std::vector<std::string> load_note_lines(const load_facts& facts, tabfunc::number_format fmt);

/// The note on a load that left `words` words unread after its `points`
/// pairs; empty where it left none. Where the count shares its line with
/// other words and is not 0, the file may have no count line, its first
/// abscissa read as the count: the note says how to load it.
std::string ignored_words_line(std::uint64_t words, int points, bool count_shares_its_line);

/// The notes on a table just written in the format `fmt`, as sentences
/// without the file's name.
std::vector<std::string> write_note_lines(const write_facts& facts, tabfunc::number_format fmt);

}  // namespace tabfunc
