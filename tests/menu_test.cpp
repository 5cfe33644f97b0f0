#include "main/menu.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "func/text.h"
#include "menu_text.h"
#include "native_lines.h"
#include "scratch_dir.h"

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

  int run(std::string input) {
    const std::string prefix = at("");
    for (std::size_t pos; (pos = input.find('@')) != std::string::npos;)
      input.replace(pos, 1, prefix);
    std::istringstream in(input);
    clears = 0;
    const int status = run_menu(
        {in, out, err, [this] { ++clears; }, platform::number_format{},
         [this](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); }});
    rest_of_input = std::string(std::istreambuf_iterator<char>(in), {});
    return status;
  }

  scratch_dir dir;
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
    EXPECT_EQ(run(input), 0);
    EXPECT_EQ(out.str(), menus(std::string(input) == "9" ? 2 : 1));
  }
}

TEST_F(Menu, SaysOfEveryWordThatIsNoChoice) {
  const struct {
    const char* typed;
    const char* quoted;  // as the message shows it
  } cases[] = {
      {"0", "0"},
      {"-1", "-1"},
      {"9", "9"},
      {"100", "100"},
      {"99999999999", "99999999999"},  // beyond int
      {"-99999999999", "-99999999999"},
      {"l", "l"},
      {"abc", "abc"},
      {"-", "-"},
      {"+", "+"},
      {"\x1b[2J", "\\x1b[2J"},  // no escape sequence reaches the terminal
      {"9x", "9"},              // the number, then the rest as a word of its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    out.str("");
    err.str("");
    EXPECT_EQ(run(std::string(c.typed) + " 8"), 0);
    std::string expected =
        "tabfunc: '" + std::string(c.quoted) + "' is not a choice: type 1 to 8\n";
    if (std::string(c.typed) == "9x") expected += "tabfunc: 'x' is not a choice: type 1 to 8\n";
    EXPECT_EQ(err.str(), expected);
    EXPECT_EQ(out.str(), menus(std::string(c.typed) == "9x" ? 3 : 2));
  }
}

TEST_F(Menu, QuotesALongWordBrieflyAndReadsItWhole) {
  const std::string word(1'000'000, 'w');
  EXPECT_EQ(run(word + " 8"), 0);
  EXPECT_EQ(err.str(), "tabfunc: '" + std::string(tabfunc::brief_chars, 'w') +
                           "...' is not a choice: type 1 to 8\n");
  EXPECT_EQ(out.str(), menus(2));
}

TEST_F(Menu, TellsATableNeverLoadedFromOneThatHoldsNoPoints) {
  dir.put("none.txt", "0\n");
  EXPECT_EQ(run("3 @s.txt 1 @t1.txt 4 @s.txt 1 @none.txt 2 @t2.txt 5 @s.txt 8"), 0);
  const std::string s = at("s.txt");
  EXPECT_EQ(err.str(),
            "tabfunc: sum not computed: the first table is not loaded yet; " + s +
                " is left as it was\n"
                "tabfunc: difference not computed: the second table is not loaded yet; " +
                s + " is left as it was\n" + "tabfunc: " + at("none.txt") +
                ": the first table now holds no points\n" +
                "tabfunc: product not computed: the first table holds no points; " + s +
                " is left as it was\n");
  EXPECT_FALSE(dir.has("s.txt"));
}

TEST_F(Menu, AtATerminalShowsAPasssLinesBelowTheNextMenu) {
  // One stream for the screen: the clearing, the menus and the messages in
  // the order they reach it.
  std::ostringstream screen;
  std::istringstream in("1 " + at("missing.txt") + " 9\n8\n");
  const int status = run_menu({in,
                               screen,
                               screen,
                               [&screen] { screen << "<clear>"; },
                               platform::number_format{},
                               {},
                               true});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(screen.str(),
            "<clear>" + menu_text + "<clear>" + menu_text + "tabfunc: " + at("missing.txt") +
                ": cannot be opened: No such file or directory; the first table "
                "is unchanged\n" +
                "<clear>" + menu_text + "tabfunc: '9' is not a choice: type 1 to 8\n");
}

TEST_F(Menu, NumbersBeyondIntAreNoChoice) {
  // Each would be choice 3 or 1, and take the name as its file, if its value
  // wrapped around or its leading digits were dropped; leading zeros are no
  // overflow.
  for (const char* number : {"99999999993", "4294967299", "-4294967293", "18446744073709551619",
                             "2147483651", "-2147483645", "00000000000000000001"}) {
    SCOPED_TRACE(number);
    out.str("");
    EXPECT_EQ(run(std::string(number) + " @t1.txt 8"), 0);
    const bool is_one = std::string(number) == "00000000000000000001";
    EXPECT_EQ(out.str(), menus(is_one ? 2 : 3));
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
  // On one line, one to a line, and a choice glued to its name.
  EXPECT_EQ(run("1\n@t1.txt\n2 @t2.txt\n3@sum.txt\n8\n"), 0);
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
  EXPECT_EQ(run("3 @keep.txt 6 @keep.txt 7 @keep.txt 1 @t1.txt 4 @keep.txt 8"), 0);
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

TEST_F(Menu, RefusedLoadKeepsTheTableLoadedBefore) {
  dir.put("bad.txt", "2\n0 1\n1 x\n");
  EXPECT_EQ(run("1 @t1.txt 1 @bad.txt 1 @missing.txt 2 @t2.txt 3 @sum.txt 8"), 0);
  EXPECT_EQ(dir.get("sum.txt"), native_lines("3 31\n4 42\n5 53\n"));
  EXPECT_EQ(err.str(), "tabfunc: " + at("bad.txt") +
                           ": line 3: 'x' is not a number; the first table is unchanged\n"
                           "tabfunc: " +
                           at("missing.txt") +
                           ": cannot be opened: No such file or directory; the first table is "
                           "unchanged\n");
}

TEST_F(Menu, FailedWriteKeepsTheSumInItsSlot) {
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3 @no/sum.txt 6 @inter.txt 8"), 0);
  EXPECT_EQ(err.str(),
            "tabfunc: " + at("no/sum.txt") + ": cannot be created: No such file or directory\n");
  EXPECT_EQ(dir.get("inter.txt"), native_lines("3 31\n3.5 36.5\n4 42\n4.5 47.5\n5 53\n"));
}

TEST_F(Menu, InputEndingBeforeAFileNameEndsTheRun) {
  EXPECT_EQ(run("1 @t1.txt 2 @t2.txt 3"), 0);
  EXPECT_EQ(out.str(), menus(4));
  EXPECT_EQ(err.str(), "tabfunc: input ended where the file name for the sum was due\n");
}

TEST_F(Menu, RefusalAtTheEndOfInputIsToldInOneLine) {
  EXPECT_EQ(run("6"), 0);
  EXPECT_EQ(err.str(),
            "tabfunc: interpolation not computed: no sum has been computed yet; input ended "
            "before its file name\n");
}

TEST_F(Menu, LineThroughOneAbscissaIsWrittenAsNan) {
  dir.put("one.txt", "1\n3 5\n");
  EXPECT_EQ(run("1 @one.txt 2 @one.txt 3 @sum.txt 7 @line.txt 8"), 0);
  EXPECT_EQ(dir.get("line.txt"), native_lines("3 nan\n"));
  EXPECT_EQ(err.str(), "tabfunc: line: the slope's denominator is zero: the line is undefined\n");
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
