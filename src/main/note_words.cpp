/*
 * Turns the facts gathered about a loaded or written table into finished sentences, one for each
 * fact worth telling. Nothing is printed here: an empty result means there is nothing to say, and
 * the caller adds the file's name.
 */
#include "main/note_words.h"

#include "main/menu_choices.h"

namespace tabfunc {

std::vector<std::string> load_note_lines(const load_facts& facts, tabfunc::number_format fmt) {
  std::vector<std::string> lines;
  if (facts.off_grid) {
    lines.push_back("results use the table's grid of step " + number_text(facts.step, fmt) +
                    ", not the file's abscissae");
  }
  return lines;
}

std::string ignored_words_line(std::uint64_t words, int points, bool count_shares_its_line) {
  // The verb follows the count of words, not of pairs: 1 word and 3 pairs give "1 word after the 3
  // pairs is ignored".
  if (words == 0) return {};
  std::string note = std::to_string(words) + (words == 1 ? " word" : " words") + " after the " +
                     std::to_string(points) + (points == 1 ? " pair" : " pairs") +
                     (words == 1 ? " is" : " are") + " ignored";
  // With 2 taken as the count, the lines "2 10", "3 20" and "4 30" give the pairs 10 3 and 20 4
  // and leave 1 word.
  if (count_shares_its_line && points > 0) {
    note += "; a file tabfunc wrote has no count line: put the count in front to load it";
  }
  return note;
}

std::vector<std::string> write_note_lines(const write_facts& facts, tabfunc::number_format fmt) {
  std::vector<std::string> lines;
  if (facts.not_finite != 0) {
    lines.push_back(std::to_string(facts.not_finite) +
                    (facts.not_finite == 1 ? " value written is" : " values written are") +
                    " not finite: choice " + std::to_string(number_of(choice::load_first)) +
                    " cannot load the file back");
  }
  if (facts.first_alike) {
    lines.push_back("six significant digits write different abscissae alike, first as " +
                    number_text(*facts.first_alike, fmt) + ": the file cannot tell them apart");
  }
  return lines;
}

}  // namespace tabfunc
