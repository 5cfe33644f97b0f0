#include "main/menu.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.h"
#include "main/menu_choices.h"
#include "menu_text.h"
#include "native_lines.h"
#include "platform/terminal_input.h"
#include "scratch_dir.h"

namespace tabfunc {

namespace {

// One run of the dialogue in a scratch folder. In the input, "@" stands for
// the folder's path followed by "/", so that file names stay single words.
// The streams are string streams, so their lines end in "\n" everywhere; the
// result files are in text mode, with the platform's line ends.
class Menu : public testing::Test {
 protected:
  void SetUp() override {
    dir.put("t1.txt", "5\n1 10\n2 20\n3 30\n4 40\n5 50\n");
    dir.put("t2.txt", "6\n3 1\n4 2\n5 3\n6 4\n7 5\n8 6\n");
  }

  // `file` in the folder, as "@" in the input names it.
  std::string at(std::string_view file) const {
    return dir.path().string() + "/" + std::string(file);
  }

  // `text` with each "@" as the folder's path followed by "/".
  std::string in_folder(std::string text) const {
    const std::string prefix = at("");
    for (std::size_t pos; (pos = text.find('@')) != std::string::npos;)
      text.replace(pos, 1, prefix);
    return text;
  }

  int run(const std::string& input) {
    std::istringstream in(in_folder(input));
    clears = 0;
    const int status = run_menu(
        {.in = in,
         .out = out,
         .err = err,
         .clear_console = [this] { ++clears; },
         .fit_progress = [this](std::uint64_t done,
                                std::uint64_t total) { progress.emplace_back(done, total); },
         .home = home});
    rest_of_input = std::string(std::istreambuf_iterator<char>(in), {});
    return status;
  }

  scratch_dir dir;
  std::string home;  // what "~/" stands for
  std::ostringstream out;
  std::ostringstream err;
  int clears = 0;
  std::string rest_of_input;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
};

}  // namespace

TEST_F(Menu, ChoiceEightEndsTheRunAtOnce) {
  EXPECT_EQ(run("8\n9 t1.txt"), 0);
  EXPECT_EQ(out.str(), menu_text);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(rest_of_input, "\n9 t1.txt");
}

TEST_F(Menu, EndOfInputEndsTheRun) {
  for (const char* input : {"", "  \n", "9", "8"}) {
    SCOPED_TRACE(input);
    out.str("");
    // "9" is refused, which a script learns from the status.
    EXPECT_EQ(run(input), std::string(input) == "9" ? 1 : 0);
    EXPECT_EQ(out.str(), menus(std::string(input) == "9" ? 2 : 1));
  }
}

TEST_F(Menu, SaysOfEveryWordThatIsNoChoice) {
  // A choice is a whole word: none of these is split into a choice and a
  // file name, which would write or load a file never named.
  const struct {
    const char* typed;
    const char* quoted;  // as the message shows it
  } cases[] = {
      {"0", "0"},
      {"-1", "-1"},
      {"-3", "-3"},
      {"-0", "-0"},
      {"9", "9"},
      {"100", "100"},
      {"99999999999", "99999999999"},  // beyond int
      {"-99999999999", "-99999999999"},
      {"l", "l"},
      {"abc", "abc"},
      {"-", "-"},
      {"+", "+"},
      {"\x1b[2J", "\\x1b[2J"},  // no escape sequence reaches the terminal
      {"3.5", "3.5"},
      {"3abc", "3abc"},
      {"1e0", "1e0"},
      {"9x", "9x"},
      {"+3x", "+3x"},
      {"0x3", "0x3"},
      {"3-", "3-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    out.str("");
    err.str("");
    EXPECT_EQ(run(std::string(c.typed) + " 8"), 1);
    EXPECT_EQ(err.str(), "tabfunc: '" + std::string(c.quoted) + "' is not a choice: type 1 to 8\n");
    EXPECT_EQ(out.str(), menus(2));
  }
}

TEST_F(Menu, QuotesALongWordBrieflyAndReadsItWhole) {
  const std::string word(1'000'000, 'w');
  EXPECT_EQ(run(word + " 8"), 1);
  EXPECT_EQ(err.str(), "tabfunc: '" + std::string(tabfunc::brief_chars, 'w') +
                           "...' is not a choice: type 1 to 8\n");
  EXPECT_EQ(out.str(), menus(2));
}

// Characters of four bytes: what is kept of the word holds one byte more
// than a quote shows, so that the quote still ends with "...".
TEST_F(Menu, QuotesAWordOfWideCharactersOneLongerThanAQuoteBriefly) {
  std::string word;
  for (std::size_t i = 0; i <= tabfunc::brief_chars; ++i) word += "\xF0\x9F\x98\x80";
  EXPECT_EQ(run(word + " 8"), 1);
  EXPECT_EQ(err.str(), "tabfunc: '" + word.substr(0, 4 * tabfunc::brief_chars) +
                           "...' is not a choice: type 1 to 8\n");
}

TEST_F(Menu, TellsATableNeverLoadedFromOneThatHoldsNoPoints) {
  dir.put("none.txt", "0\n");
  EXPECT_EQ(run("3 @s.txt 1 @t1.txt 4 @s.txt 1 @none.txt 2 @t2.txt 5 @s.txt 8"), 1);
  const std::string s = at("s.txt");
  EXPECT_EQ(err.str(),
            "tabfunc: sum not computed: the first table is not loaded yet; no file was written\n"
            "tabfunc: difference not computed: the second table is not loaded yet; no file was "
            "written\n"
            "tabfunc: " +
                at("none.txt") +
                ": the first table now holds no points\n"
                "tabfunc: product not computed: the first table holds no points; no file was "
                "written\n");
  EXPECT_FALSE(dir.has("s.txt"));
}

// Input as a person types it at a terminal: a line at a time, and nothing
// more to read until that line is used up (in_avail() is 0 at its end).
class typed_lines : public std::streambuf {
 public:
  explicit typed_lines(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (next_ >= text_.size()) return traits_type::eof();
    const std::size_t end = std::min(text_.find('\n', next_), text_.size() - 1) + 1;
    setg(text_.data() + next_, text_.data() + next_, text_.data() + end);
    next_ = end;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

TEST_F(Menu, AtATerminalAsksForNamesAndShowsEveryLineSinceTheLastLook) {
  // "<clear>", the menus, the questions and the messages on one screen in the
  // order they reach it; "|" in `screen` stands for one whole menu.
  const struct {
    const char* name;
    const char* typed;  // lines, "@" for the folder
    bool quiet;
    const char* screen;
  } cases[] = {
      {"a name not typed ahead is asked for, and the load confirmed", "1\n@t1.txt\n8\n", false,
       "<clear>|choice: file to load as the first table: <clear>|"
       "tabfunc: @t1.txt: 5 points loaded as the first table\nchoice: "},
      {"a name typed ahead is not asked for", "1 @t1.txt\n8\n", false,
       "<clear>|choice: <clear>|tabfunc: @t1.txt: 5 points loaded as the first table\nchoice: "},
      // The second pass clears the first one's lines away at once: both wait
      // for the pass at which the person looks again.
      {"lines of a pass typed ahead wait for the next look",
       "1 @missing.txt 2 @t2.txt 9\n3\n@s.txt\n8\n", false,
       "<clear>|choice: <clear>|<clear>|<clear>|"
       "tabfunc: @missing.txt: cannot be opened: No such file or directory; the first table is "
       "unchanged\n"
       "tabfunc: @t2.txt: 6 points loaded as the second table\n"
       "tabfunc: '9' is not a choice: type 1 to 8\n"
       "choice: file to write the sum to: <clear>|"
       "tabfunc: sum not computed: the first table is not loaded yet; no file was written\n"
       "choice: "},
      {"a written result is confirmed", "1 @t1.txt 2 @t2.txt 3 @s.txt 7 @l.txt\n8\n", false,
       "<clear>|choice: <clear>|<clear>|<clear>|<clear>|"
       "tabfunc: @t1.txt: 5 points loaded as the first table\n"
       "tabfunc: @t2.txt: 6 points loaded as the second table\n"
       "tabfunc: @s.txt: 3 points written (the sum)\n"
       "tabfunc: @l.txt: 3 points written (the line)\nchoice: "},
      {"an empty line asks again", "1\n\n  \n@t1.txt\n8\n", false,
       "<clear>|choice: file to load as the first table: file to load as the first table: "
       "file to load as the first table: <clear>|"
       "tabfunc: @t1.txt: 5 points loaded as the first table\nchoice: "},
      {"an empty line at the menu asks again", "\n  \n8\n", false,
       "<clear>|choice: choice: choice: "},
      {"quiet: no question and no confirmation", "1\n@t1.txt\n9\n8\n", true,
       "<clear>|<clear>|<clear>|tabfunc: '9' is not a choice: type 1 to 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = in_folder(c.screen);
    for (std::size_t pos; (pos = expected.find('|')) != std::string::npos;)
      expected.replace(pos, 1, menu_text);
    typed_lines keys(in_folder(c.typed));
    std::istream in(&keys);
    std::ostringstream screen;
    const menu_io io{.in = in,
                     .out = screen,
                     .err = screen,
                     .clear_console = [&screen] { screen << "<clear>"; },
                     .hold_messages_for_menu = true,
                     .ask_and_confirm = !c.quiet,
                     .input_is_terminal = true};
    // Refusals or not, a run at a terminal ends with 0.
    EXPECT_EQ(run_menu(io), 0);
    EXPECT_EQ(screen.str(), expected);
  }
}

// A terminal as the line editor is: a line at a time, "^C" for Ctrl-C
// pressed while a name is due; it records what it is told.
class scripted_terminal : public platform::terminal_input {
 public:
  explicit scripted_terminal(std::string lines) : lines_(std::move(lines)) {}

  void expect_file_name(bool name) override { name_due_ = name; }
  void prompt(const std::string& text) override { told += "[" + text + "]"; }
  bool take_interrupt() override { return std::exchange(interrupted_, false); }
  std::optional<std::string> take_note() override { return std::exchange(note, std::nullopt); }

  std::string told;  // the prompts, and "<name>" for each line read for a name
  std::optional<std::string> note;

 protected:
  int_type underflow() override {
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    if (next_ >= lines_.size()) return traits_type::eof();
    const std::size_t end = lines_.find('\n', next_) + 1;
    line_ = lines_.substr(next_, end - next_);
    next_ = end;
    if (name_due_) told += "<name>";
    if (line_ == "^C\n") {
      interrupted_ = name_due_;
      return traits_type::eof();
    }
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string lines_;
  std::string line_;
  std::size_t next_ = 0;
  bool name_due_ = false;
  bool interrupted_ = false;
};

TEST_F(Menu, CtrlCAtANamePromptCancelsThatRequestAlone) {
  scripted_terminal keys(in_folder("1 @t1.txt\n2 @t2.txt\n1\n^C\n3\n^C\n7\n^C\n3\n@s.txt\n8\n"));
  std::istream in(&keys);
  keys.note = "a history note";
  const menu_io io{.in = in,
                   .out = out,
                   .err = err,
                   .clear_console = [] {},
                   .ask_and_confirm = true,
                   .input_is_terminal = true,
                   .terminal = &keys};
  EXPECT_EQ(run_menu(io), 0);
  EXPECT_EQ(err.str(), in_folder("tabfunc: a history note\n"
                                 "tabfunc: @t1.txt: 5 points loaded as the first table\n"
                                 "tabfunc: @t2.txt: 6 points loaded as the second table\n"
                                 "tabfunc: loading cancelled: the first table is unchanged\n"
                                 "tabfunc: the sum cancelled: no file was written\n"
                                 "tabfunc: the line cancelled: no file was written\n"
                                 "tabfunc: @s.txt: 3 points written (the sum)\n"));
  EXPECT_EQ(out.str(), menus(7));
  // The prompts go to the terminal, which reads names in their own mode;
  // the menu's prompt where no choice is typed ahead.
  EXPECT_EQ(keys.told,
            "[choice: ][choice: ][choice: ][file to load as the first table: ]<name>[choice: ]"
            "[file to write the sum to: ]<name>[choice: ][file to write the line to: ]<name>"
            "[choice: ][file to write the sum to: ]<name>[choice: ]");
  EXPECT_EQ(dir.get("s.txt"), native_lines("3 31\n4 42\n5 53\n"));
}

TEST_F(Menu, RefusesNamesTheSystemCannotTake) {
  const std::string folder = at("");
  // The longest name is the folder's path and eight more bytes.
  const std::string longest = folder + "12345678";
  const std::string too_long = folder + "123456789";
  const std::string with_nul = folder + std::string("a\0b", 3);
  const struct {
    const char* name;
    std::string input;
    std::string err;
  } cases[] = {
      {"a load of the longest name", "1 " + longest + " 8",
       "tabfunc: " + longest +
           ": cannot be opened: No such file or directory; the first table "
           "is unchanged\n"},
      {"a load of a name too long", "1 @t1.txt 1 " + too_long + " 2 @t2.txt 3 @s.txt 8",
       "tabfunc: " + brief(too_long) + ": file name too long: " + std::to_string(too_long.size()) +
           " bytes, at most " + std::to_string(longest.size()) +
           "; the first table is unchanged\n"},
      {"a load of a name with a NUL byte", "1 @t1.txt 1 " + with_nul + " 2 @t2.txt 3 @s.txt 8",
       "tabfunc: " + brief(with_nul) +
           ": a file name cannot hold a NUL byte; the first table is unchanged\n"},
      // The sum stays in its slot, as for any write that fails.
      {"a sum to a name too long", "1 @t1.txt 2 @t2.txt 3 " + too_long + " 6 @s.txt 8",
       "tabfunc: " + brief(too_long) + ": file name too long: " + std::to_string(too_long.size()) +
           " bytes, at most " + std::to_string(longest.size()) + "\n"},
      {"a sum to a name with a NUL byte", "1 @t1.txt 2 @t2.txt 3 " + with_nul + " 6 @s.txt 8",
       "tabfunc: " + brief(with_nul) + ": a file name cannot hold a NUL byte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(at("s.txt"));
    std::istringstream in(in_folder(c.input));
    std::ostringstream messages;
    EXPECT_EQ(run_menu({.in = in,
                        .out = out,
                        .err = messages,
                        .clear_console = [] {},
                        .longest_name = longest.size()}),
              1);
    EXPECT_EQ(messages.str(), c.err);
    EXPECT_EQ(dir.has("s.txt"), c.input.find("@s.txt") != std::string::npos);
    EXPECT_FALSE(dir.has("a"));
  }
}

// A name may be quoted with " or ', blanks and the other quote among its
// bytes; an unquoted word is read as before, quotes and backslashes in it
// its own bytes.
TEST_F(Menu, ReadsANameBetweenQuotesWithItsBlanks) {
  dir.put("with space.txt", "2\n3 1\n4 2\n");
  const struct {
    const char* name;
    const char* input;  // after the loads of t1 and t2
    const char* file;   // the sum's file, in the folder
  } cases[] = {
      {"double quotes", "3 \"@my sum.txt\" 8", "my sum.txt"},
      {"single quotes", "3 '@my sum.txt' 8", "my sum.txt"},
      {"the other quote inside", "3 \"@it's here.txt\" 8", "it's here.txt"},
      {"quotes around a word", "3 '@plain.txt' 8", "plain.txt"},
      {"a quote inside a word", "3 @it's.txt 8", "it's.txt"},
#ifndef _WIN32
      // On Windows it separates folders.
      {"a backslash is a byte", "3 \"@a\\b c.txt\" 8", "a\\b c.txt"},
#endif
      {"on the next line", "3\n\"@my sum.txt\"\n8\n", "my sum.txt"},
      {"the next word right after the quote", "3 \"@my sum.txt\"8", "my sum.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err.str("");
    out.str("");
    EXPECT_EQ(run(std::string("1 @t1.txt 2 @t2.txt ") + c.input), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), menus(4));
    EXPECT_EQ(dir.get(c.file), native_lines("3 31\n4 42\n5 53\n"));
    std::filesystem::remove(at(c.file));
  }
  EXPECT_EQ(run("1 \"@with space.txt\" 8"), 0);
  EXPECT_EQ(err.str(), "");
}

TEST_F(Menu, RefusesANameWhoseQuoteIsNeverClosedOrThatIsEmpty) {
  const struct {
    const char* name;
    const char* input;
    const char* err;  // "@" for the folder
    int menus;
  } cases[] = {
      // The line ends the name: the next line is the next choice.
      {"a load", "1 @t1.txt 1 \"@my t.txt\n2 @t2.txt 3 @ok.txt 8",
       "tabfunc: @my t.txt: a name that opens with \" needs a closing \" on its line; the first "
       "table is unchanged\n",
       5},
      {"a load at the end of the input", "1 '@t1.txt",
       "tabfunc: @t1.txt: a name that opens with ' needs a closing ' on its line; the first table "
       "is unchanged\n",
       2},
      {"an empty name", "1 \"\" 8",
       "tabfunc: \"\": an empty name names no file; the first table "
       "is unchanged\n",
       2},
      // The sum is kept, as for any write that fails.
      {"a sum", "1 @t1.txt 2 @t2.txt 3 '@s.txt\n6 @i.txt 8",
       "tabfunc: @s.txt: a name that opens with ' needs a closing ' on its line\n", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err.str("");
    out.str("");
    EXPECT_EQ(run(c.input), 1);
    EXPECT_EQ(err.str(), in_folder(c.err));
    EXPECT_EQ(out.str(), menus(c.menus));
    EXPECT_FALSE(dir.has("s.txt"));
  }
  EXPECT_TRUE(dir.has("i.txt")) << "the sum stayed in its slot";
  EXPECT_TRUE(dir.has("ok.txt")) << "the line after an unclosed quote is read";
}

// "~/" in front of a name is the home folder, for loads and writes alike;
// "~user" and a "~" without a home are bytes of the name.
TEST_F(Menu, ReadsTildeSlashAsTheHomeFolder) {
  home = dir.path().string();
  EXPECT_EQ(run("1 ~/t1.txt 2 \"~/t2.txt\" 3 ~/s.txt 1 ~nobody/t1.txt 8"), 1);
  EXPECT_EQ(dir.get("s.txt"), native_lines("3 31\n4 42\n5 53\n"));
  EXPECT_EQ(err.str(),
            "tabfunc: ~nobody/t1.txt: cannot be opened: No such file or directory; "
            "the first table is unchanged\n");
  home += "/";
  err.str("");
  EXPECT_EQ(run("1 ~/t1.txt 8"), 0);
  EXPECT_EQ(err.str(), "");
  home.clear();
  EXPECT_EQ(run("1 ~/t1.txt 8"), 1);
  EXPECT_EQ(err.str(),
            "tabfunc: ~/t1.txt: cannot be opened: No such file or directory; the first "
            "table is unchanged\n");
}

// "is left as it was" only of a file that is there.
TEST_F(Menu, SaysAFileIsLeftAsItWasOnlyWhereItIsThere) {
  dir.put("keep.txt", "precious");
  EXPECT_EQ(run("3 @keep.txt 3 @new.txt 8"), 1);
  EXPECT_EQ(err.str(), in_folder("tabfunc: sum not computed: the first table is not loaded yet; "
                                 "@keep.txt is left as it was\n"
                                 "tabfunc: sum not computed: the first table is not loaded yet; "
                                 "no file was written\n"));
  EXPECT_EQ(dir.get("keep.txt"), "precious");
  EXPECT_FALSE(dir.has("new.txt"));
}

TEST_F(Menu, NotesWordsLeftAfterThePairs) {
  const std::string hint =
      " ignored; a file tabfunc wrote has no count line: put the count in front to load it\n";
  const struct {
    const char* name;
    const char* file;
    const char* err;  // "@" for the folder
  } cases[] = {
      {"none", "2\n0 1\n1 2\n", ""},
      // The count on a line of its own: the file has a count line.
      {"one", "2\n0 1\n1 2\n3\n", "tabfunc: @f.txt: 1 word after the 2 pairs is ignored\n"},
      {"after one pair", "1\n0 1\n1 2 3\n",
       "tabfunc: @f.txt: 3 words after the 1 pair are ignored\n"},
      {"a count of 0", "0\n1 2 3\n",
       "tabfunc: @f.txt: the first table now holds no points\n"
       "tabfunc: @f.txt: 3 words after the 0 pairs are ignored\n"},
      {"a count of 0 before words", "0 1 2\n",
       "tabfunc: @f.txt: the first table now holds no points\n"
       "tabfunc: @f.txt: 2 words after the 0 pairs are ignored\n"},
      // The count shares its line: the file may have no count line.
      {"a count before a pair", "2 0 1\n1 2 3\n", "tabfunc: @f.txt: 1 word after the 2 pairs is"},
      // A file the program wrote is read as one point a line.
      {"a written file", "3 31\n4 42\n5 53\n6 64\n",
       "tabfunc: @f.txt: read as a file tabfunc writes: one point a line\n"},
      {"a written file from 0", "0 1\n1 2\n",
       "tabfunc: @f.txt: read as a file tabfunc writes: one point a line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.put("f.txt", c.file);
    err.str("");
    EXPECT_EQ(run("1 @f.txt 8"), 0);
    std::string expected = in_folder(c.err);
    if (!expected.empty() && !expected.ends_with('\n')) expected += hint;
    EXPECT_EQ(err.str(), expected);
  }
}

TEST_F(Menu, NotesASumOfTablesLoadedBefore) {
  dir.put("t3.txt", "3\n3 0\n4 0\n5 0\n");
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3 @s.txt 6 @i.txt 1 @t3.txt 6 @i.txt 7 @l.txt 3 @s.txt 6 "
                "@i.txt 8"),
            0);
  EXPECT_EQ(err.str(), in_folder("tabfunc: interpolation: the sum is of @t1.txt and @t2.txt, the "
                                 "tables loaded before those held now\n"
                                 "tabfunc: line: the sum is of @t1.txt and @t2.txt, the tables "
                                 "loaded before those held now\n"));
  // The last interpolation is of the new sum.
  EXPECT_EQ(dir.get("i.txt"), native_lines("3 1\n3.5 1.5\n4 2\n4.5 2.5\n5 3\n"));
}

// A load that failed, or was cancelled at its name, changes no table: the
// sum is still of the tables held.
TEST_F(Menu, NoteNoSumOfTablesLoadedBeforeAfterALoadThatFailed) {
  dir.put("bad.txt", "2\n0 1\n1 x\n");
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3 @s.txt 1 @missing.txt 2 @bad.txt 1 '@open\n6 @i.txt 7 "
                "@l.txt 8"),
            1);
  EXPECT_EQ(err.str().find("the sum is of"), std::string::npos) << err.str();
  EXPECT_EQ(dir.get("i.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
}

// "?" and "help" show what each entry does and what is loaded, on the error
// stream; a script that asks is refused nothing.
TEST_F(Menu, HelpTellsTheEntriesTheTablesAndTheKeys) {
  dir.put("t3.txt", "3\n0 0\n2 0\n4 0\n");
  EXPECT_EQ(run("? 1 @t1.txt 2 @t2.txt 3 @s.txt help 1 @t3.txt ? 8"), 0);
  EXPECT_EQ(out.str(), menus(8));
  const std::string text = err.str();
  const std::string entries =
      "The menu: type a choice, then a file name where one is due\n"
      "  1  load the first table from the file named next\n"
      "  2  load the second table from the file named next\n"
      "  3  first + second over their common range, kept as the sum and written to the file\n"
      "  4  first - second, kept and written\n"
      "  5  first * second, kept and written\n"
      "  6  the sum interpolated onto a grid of step 0.5, written to the file\n"
      "  7  the least-squares straight line of the sum, written to the file\n"
      "  8  end the program\n";
  const std::string keys =
      "Keys at a terminal:\n"
      "  Tab     completes a file name\n"
      "  Up      recalls an earlier line; Ctrl-R searches them\n"
      "  Ctrl-L  clears the screen and shows the menu again\n"
      "  Ctrl-C  throws away the line typed, or cancels the request; twice at the menu, ends\n"
      "  Ctrl-D  on an empty line, ends\n";
  // Three helps, each with every entry and the keys.
  std::size_t helps = 0;
  for (std::size_t at = 0; (at = text.find(entries, at)) != std::string::npos; ++at) ++helps;
  EXPECT_EQ(helps, 3U) << text;
  EXPECT_NE(text.find(keys), std::string::npos) << text;
  const std::size_t second = text.find(entries, 1);
  const std::size_t third = text.find(entries, second + 1);
  ASSERT_NE(third, std::string::npos);
  EXPECT_NE(text.find("Tables:\n"
                      "  first: not loaded\n"
                      "  second: not loaded\n"
                      "  sum: none computed yet\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(in_folder("Tables:\n"
                                "  first: @t1.txt, 5 points, 1 to 5, step 1\n"
                                "  second: @t2.txt, 6 points, 3 to 8, step 1\n"
                                "  sum: of @t1.txt and @t2.txt, the tables held now\n"),
                      second),
            std::string::npos)
      << text;
  // The step of a loaded table is (b - a + 1) / n.
  EXPECT_NE(text.find(in_folder("Tables:\n"
                                "  first: @t3.txt, 3 points, 0 to 4, step 1.66667\n"
                                "  second: @t2.txt, 6 points, 3 to 8, step 1\n"
                                "  sum: of @t1.txt and @t2.txt, tables loaded before those held "
                                "now\n"),
                      third),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("tabfunc:"), text.find(in_folder("tabfunc: @t3.txt: results use")))
      << "no refusal: " << text;
}

TEST_F(Menu, ACancelledRequestLeavesEveryTableAndFileAsItWas) {
  dir.put("t3.txt", "3\n3 0\n4 0\n5 0\n");
  dir.put("keep.txt", "precious");
  const std::string sum = native_lines("3 31\n4 42\n5 53\n");
  // The person asks to stop the request of the given number (from 1) as it
  // starts, or once its file is written: too late, the request stands.
  const struct {
    const char* name;
    const char* input;
    int cancel;
    bool sum_written;  // s.txt, the sum of t1 and t2
    const char* err;   // "@" for the folder
    bool once_written = false;
  } cases[] = {
      {"a load over a table loaded before", "1 @t1.txt 1 @t3.txt 2 @t2.txt 3 @s.txt 8", 2, true,
       "tabfunc: loading @t3.txt cancelled: the first table is unchanged\n"},
      {"a first load", "1 @t1.txt 3 @s.txt 8", 1, false,
       "tabfunc: loading @t1.txt cancelled: the first table is unchanged\n"
       "tabfunc: sum not computed: the first table is not loaded yet; no file was written\n"},
      // The slot keeps no sum: choice 6 has none to work on.
      {"a sum", "1 @t1.txt 2 @t2.txt 3 @keep.txt 6 @i.txt 8", 3, false,
       "tabfunc: the sum cancelled: no file was written; @keep.txt is left as it was\n"
       "tabfunc: interpolation not computed: no sum has been computed yet; no file was written\n"},
      {"a line", "1 @t1.txt 2 @t2.txt 3 @s.txt 7 @keep.txt 8", 4, true,
       "tabfunc: the line cancelled: no file was written; @keep.txt is left as it was\n"},
      // The sum stays in its slot: choice 6 works on it.
      {"a sum once written", "1 @t1.txt 2 @t2.txt 3 @s.txt 6 @i.txt 8", 3, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(at("s.txt"));
    std::filesystem::remove(at("i.txt"));
    std::istringstream in(in_folder(c.input));
    std::ostringstream screen;
    std::ostringstream messages;
    std::atomic<bool> stop{false};
    int started = 0;
    std::vector<bool> running;
    menu_io io{.in = in, .out = screen, .err = messages, .clear_console = [] {}, .stop = &stop};
    io.on_request = [&](bool on) {
      running.push_back(on);
      if (on) {
        stop = ++started == c.cancel && !c.once_written;
      } else if (c.once_written) {
        stop = started == c.cancel;
      }
    };
    // A script learns of the cancel from the status.
    EXPECT_EQ(run_menu(io), c.once_written ? 0 : 1);
    EXPECT_EQ(messages.str(), in_folder(c.err));
    EXPECT_EQ(dir.get("keep.txt"), "precious");
    EXPECT_EQ(dir.has("s.txt"), c.sum_written);
    if (c.sum_written) {
      EXPECT_EQ(dir.get("s.txt"), sum);
    }
    EXPECT_EQ(dir.has("i.txt"), c.once_written);
    // Every request that started has ended.
    ASSERT_EQ(running.size() % 2, 0U);
    for (std::size_t i = 0; i < running.size(); ++i) EXPECT_EQ(running[i], i % 2 == 0);
  }
}

// Ctrl-C as the line's first progress shows: the stop reaches the fit, which
// ends there, without its final report, instead of running to the end
// before the menu drops its result.
TEST_F(Menu, ACancelStopsTheLineWhileItIsComputed) {
  // Tenths: no shortcut sums these pairs, so the fit reports progress.
  dir.put("tenths.txt", "3\n0 0.1\n1 0.2\n2 0.3\n");
  std::istringstream in(in_folder("1 @tenths.txt 2 @tenths.txt 3 @s.txt 7 @line.txt 8"));
  std::ostringstream screen;
  std::ostringstream messages;
  std::atomic<bool> stop{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const menu_io io{.in = in,
                   .out = screen,
                   .err = messages,
                   .clear_console = [] {},
                   .fit_progress =
                       [&](std::uint64_t done, std::uint64_t total) {
                         reports.emplace_back(done, total);
                         stop = true;
                       },
                   .stop = &stop};
  EXPECT_EQ(run_menu(io), 1);
  EXPECT_EQ(messages.str(), in_folder("tabfunc: the line cancelled: no file was written\n"));
  EXPECT_FALSE(dir.has("line.txt"));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().first, 0U);
  EXPECT_LT(reports.back().first, reports.back().second) << "the fit ran to its end";
}

TEST_F(Menu, NotesWhatTheFilesCannotShow) {
  dir.put("thirds.txt", "3\n0 1\n0.5 2\n1 3\n");
  dir.put("huge.txt", "1\n0 1e308\n");
  dir.put("clock.txt", "3\n1700000000 1\n1700000001 2\n1700000002 3\n");
  const struct {
    const char* name;
    const char* input;
    const char* err;  // "@" for the folder
  } cases[] = {
      {"abscissae off the table's grid", "1 @thirds.txt 8",
       "tabfunc: @thirds.txt: results use the table's grid of step 0.666667, not the file's "
       "abscissae\n"},
      {"a sum that overflows", "1 @huge.txt 2 @huge.txt 3 @s.txt 8",
       "tabfunc: @s.txt: 1 value written is not finite: choice 1 cannot load the file back\n"},
      {"abscissae that six digits cannot tell apart", "1 @clock.txt 2 @clock.txt 3 @s.txt 8",
       "tabfunc: @s.txt: six significant digits write different abscissae alike, first as "
       "1.7e+009: the file cannot tell them apart\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err.str("");
    // Notes are no refusals.
    EXPECT_EQ(run(c.input), 0);
    EXPECT_EQ(err.str(), in_folder(c.err));
  }
}

TEST_F(Menu, SkipsAByteOrderMarkAtTheStartOfTheInput) {
  const struct {
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {"\xef\xbb\xbf"
       "1 @t1.txt 8",
       0, ""},
      {"\xef\xbb\xbf"
       "\xef\xbb\xbf"
       "8",
       1, "tabfunc: '\\xef\\xbb\\xbf8' is not a choice: type 1 to 8\n"},
      {"\xef\xbb"
       "8 8",
       1, "tabfunc: '\\xef\\xbb8' is not a choice: type 1 to 8\n"},
      {"\xef"
       " 8",
       1, "tabfunc: '\\xef' is not a choice: type 1 to 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    err.str("");
    EXPECT_EQ(run(c.input), c.status);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST_F(Menu, TellsTheNotesItIsGivenAtTheStart) {
  std::istringstream in("8");
  const menu_io io{.in = in,
                   .out = out,
                   .err = err,
                   .clear_console = [] {},
                   .notes_at_start = {"a setting is not used"}};
  EXPECT_EQ(run_menu(io), 0);
  EXPECT_EQ(err.str(), "tabfunc: a setting is not used\n");
}

TEST_F(Menu, NumbersBeyondIntAreNoChoice) {
  // Each would be choice 3 or 1, and take the name as its file, if its value
  // wrapped around or its leading digits were dropped; leading zeros are no
  // overflow.
  for (const char* number : {"99999999993", "4294967299", "-4294967293", "18446744073709551619",
                             "2147483651", "-2147483645", "00000000000000000001"}) {
    SCOPED_TRACE(number);
    out.str("");
    const bool is_one = std::string(number) == "00000000000000000001";
    EXPECT_EQ(run(std::string(number) + " @t1.txt 8"), is_one ? 0 : 1);
    EXPECT_EQ(out.str(), menus(is_one ? 2 : 3));
  }
}

// The rule the line editor completes names by: after a whole choice that
// takes a name and the blanks that end it, and nowhere else.
TEST(MenuGrammar, ANameIsDueAfterAChoiceThatTakesOne) {
  const struct {
    const char* before;  // the line up to the word being completed
    bool due;
  } cases[] = {
      {"1 ", true},   {"7 ", true},    {"  3\t", true}, {"03 ", true},  {"+5  ", true},
      {"8 ", false},  {"9 ", false},   {"0 ", false},   {"3", false},   {"", false},
      {"   ", false}, {"3 x ", false}, {"3x ", false},  {"-3 ", false}, {"3.0 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(name_due_after(c.before), c.due);
  }
}

TEST_F(Menu, ComputesAndWritesEveryResult) {
  EXPECT_EQ(
      run("1 @t1.txt 2 @t2.txt 3 @sum.txt 4 @diff.txt 5 @prod.txt 6 @inter.txt 7 @line.txt 8"), 0);
  EXPECT_EQ(out.str(), menus(8));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(dir.get("sum.txt"), native_lines("3 31\n4 42\n5 53\n"));
  EXPECT_EQ(dir.get("diff.txt"), native_lines("3 29\n4 38\n5 47\n"));
  EXPECT_EQ(dir.get("prod.txt"), native_lines("3 30\n4 80\n5 150\n"));
  EXPECT_EQ(dir.get("inter.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
  EXPECT_EQ(dir.get("line.txt"), native_lines("3 31\n4 42\n5 53\n"));
}

TEST_F(Menu, ReadsChoicesAndNamesHoweverTheyAreSpaced) {
  // On one line, one to a line, apart by a tab; a sign and leading zeros
  // are part of a number.
  EXPECT_EQ(run("1\n@t1.txt\n02 @t2.txt\n+3\t@sum.txt\n8\n"), 0);
  EXPECT_EQ(dir.get("sum.txt"), native_lines("3 31\n4 42\n5 53\n"));
  EXPECT_EQ(out.str(), menus(4));
}

TEST_F(Menu, InterpolationAndLineUseTheLastSumOnly) {
  dir.put("t3.txt", "3\n3 0\n4 0\n5 0\n");
  // Loading a new first table after the sum changes nothing for 6 and 7,
  // and neither changes the sum.
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3 @sum.txt 1 @t3.txt 6 @i1.txt 6 @i2.txt 7 @line.txt 8"), 0);
  EXPECT_EQ(dir.get("i1.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
  EXPECT_EQ(dir.get("i2.txt"), dir.get("i1.txt"));
  EXPECT_EQ(dir.get("line.txt"), native_lines("3 31\n4 42\n5 53\n"));
}

TEST_F(Menu, RefusedOperationsLeaveTablesAndFilesAlone) {
  dir.put("keep.txt", "precious");
  EXPECT_EQ(run("3 @keep.txt 6 @keep.txt 7 @keep.txt 1 @t1.txt 4 @keep.txt 8"), 1);
  EXPECT_EQ(out.str(), menus(6));
  EXPECT_EQ(dir.get("keep.txt"), "precious");
  const std::string keep = at("keep.txt");
  EXPECT_EQ(err.str(),
            "tabfunc: sum not computed: the first table is not loaded yet; " + keep +
                " is left as it was\n" +
                "tabfunc: interpolation not computed: no sum has been computed yet; " + keep +
                " is left as it was\n" +
                "tabfunc: line not computed: no sum has been computed yet; " + keep +
                " is left as it was\n" +
                "tabfunc: difference not computed: the second table is not loaded yet; " + keep +
                " is left as it was\n");
}

TEST_F(Menu, InterpolationAndLineNeedASumNotOnlyLoadedTables) {
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 6 @i.txt 7 @l.txt 3 @s.txt 6 @i.txt 8"), 1);
  EXPECT_EQ(err.str(),
            "tabfunc: interpolation not computed: no sum has been computed yet; no "
            "file was written\n"
            "tabfunc: line not computed: no sum has been computed yet; no file was "
            "written\n");
  EXPECT_EQ(dir.get("i.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
  EXPECT_FALSE(dir.has("l.txt"));
}

TEST_F(Menu, RefusedLoadKeepsTheTableLoadedBefore) {
  dir.put("bad.txt", "2\n0 1\n1 x\n");
  EXPECT_EQ(run("1 @t1.txt 1 @bad.txt 1 @missing.txt 2 @t2.txt 3 @sum.txt 8"), 1);
  EXPECT_EQ(dir.get("sum.txt"), native_lines("3 31\n4 42\n5 53\n"));
  EXPECT_EQ(err.str(), "tabfunc: " + at("bad.txt") +
                           ": line 3: 'x' is not a number; the first table is unchanged\n"
                           "tabfunc: " +
                           at("missing.txt") +
                           ": cannot be opened: No such file or directory; the first table is "
                           "unchanged\n");
}

TEST_F(Menu, FailedWriteKeepsTheSumInItsSlot) {
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3 @no/sum.txt 6 @inter.txt 8"), 1);
  EXPECT_EQ(err.str(),
            "tabfunc: " + at("no/sum.txt") + ": cannot be created: No such file or directory\n");
  EXPECT_EQ(dir.get("inter.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
}

TEST_F(Menu, InputEndingBeforeAFileNameEndsTheRun) {
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3"), 1);
  EXPECT_EQ(out.str(), menus(4));
  EXPECT_EQ(err.str(), "tabfunc: input ended where the file name for the sum was due\n");
}

TEST_F(Menu, RefusalAtTheEndOfInputIsToldInOneLine) {
  EXPECT_EQ(run("6"), 1);
  EXPECT_EQ(err.str(),
            "tabfunc: interpolation not computed: no sum has been computed yet; input ended "
            "before its file name\n");
}

TEST_F(Menu, LineThroughOneAbscissaIsWrittenAsNan) {
  dir.put("one.txt", "1\n3 5\n");
  EXPECT_EQ(run("1 @one.txt 2 @one.txt 3 @sum.txt 7 @line.txt 8"), 0);
  EXPECT_EQ(dir.get("line.txt"), native_lines("3 nan\n"));
  EXPECT_EQ(err.str(),
            "tabfunc: line: the slope's denominator is zero: the line is undefined\n"
            "tabfunc: " +
                at("line.txt") +
                ": 1 value written is not finite: choice 1 cannot load the file back\n");
}

TEST_F(Menu, TheFitTellsItsProgressAndTheOtherChoicesDoNot) {
  // Tenths: the pairwise sum takes the n * n path, which reports.
  dir.put("d1.txt", "3\n1 0.1\n2 0.2\n3 0.3\n");
  EXPECT_EQ(run("1 @d1.txt 2 @d1.txt 3 @sum.txt 6 @inter.txt"), 0);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(run("1 @d1.txt 2 @d1.txt 3 @sum.txt 7 @line.txt 8"), 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{9}));
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{9}, std::uint64_t{9}));
  EXPECT_EQ(err.str(), "");
}

}  // namespace tabfunc
