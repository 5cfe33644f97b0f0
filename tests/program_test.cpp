// The built program run as a user runs it, with a whole dialogue on its
// standard input. Its output is compared as the platform writes it: the
// console and the result files in text mode, so with "\r\n" line ends on
// Windows and "\n" on Linux.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu_text.h"
#include "native_lines.h"
#include "program_runner.h"
#include "scratch_dir.h"

// Loads two tables, then writes their sum, their product and an interpolation of the sum. A table
// file holds its point count and then x y pairs, and a.txt mixes both kinds of line end. The
// results cover x = 0, 1 and 2, which both tables have; x = 3 is in b.txt alone.
TEST(Program, RunsAWholeDialogueWithRelativeNames) {
  scratch_dir dir;
  dir.put("a.txt", "3\n0 1\r\n1 2\r\n2 4\r\n");
  dir.put("b.txt", "4 0 1e6 1 2e6 2 3e6 3 4e6");
  const program_run r =
      run_program(dir.path(), "1 a.txt\n2 b.txt\n3 sum.txt\n5 prod.txt\n6 inter.txt\n8");
  EXPECT_EQ(r.status, 0);
  // The six choices 1, 2, 3, 5, 6 and 8 show the menu once each.
  EXPECT_EQ(r.out, native_lines(menus(6)));
  EXPECT_EQ(r.err, "");
  // At x = 0 the sum is 1 + 1e6 = 1000001, which six significant digits turn into 1e+006.
  EXPECT_EQ(dir.get("sum.txt"), native_lines("0 1e+006\n1 2e+006\n2 3e+006\n"));
  EXPECT_EQ(dir.get("prod.txt"), native_lines("0 1e+006\n1 4e+006\n2 1.2e+007\n"));
  // Midpoints are added between the points of the sum: at 0.5, halfway from 1e6 to 2e6, the value
  // is 1.5e+006.
  EXPECT_EQ(dir.get("inter.txt"),
            native_lines("0 1e+006\n0.5 1.5e+006\n1 2e+006\n1.5 2.5e+006\n2 3e+006\n"));
}

TEST(Program, HonoursTheExponentDigitsSetting) {
  scratch_dir dir;
  dir.put("a.txt", "1 0 1e7");
  program_options options;
  options.env = {{"PRINTF_EXPONENT_DIGITS", "2"}};
  const program_run r = run_program(dir.path(), "1 a.txt 2 a.txt 3 sum.txt 8", options);
  EXPECT_EQ(r.status, 0);
  // The one point, 1e7, is added to itself, and the exponent has two digits where the dialogue
  // test above expects three.
  EXPECT_EQ(dir.get("sum.txt"), native_lines("0 2e+07\n"));
}

TEST(Program, ReportsRefusalsOnStandardErrorOnly) {
  scratch_dir dir;
  const program_run r = run_program(dir.path(), "1 missing.txt 3 sum.txt");
  EXPECT_EQ(r.status, 1);
  // Two choices, plus the menu shown before the end of the input is met, make three.
  EXPECT_EQ(r.out, native_lines(menus(3)));
  EXPECT_EQ(r.err,
            native_lines("tabfunc: missing.txt: cannot be opened: No such file or directory; the "
                         "first table is unchanged\n"
                         "tabfunc: sum not computed: the first table is not loaded yet; sum.txt is "
                         "left as it was\n"));
  EXPECT_FALSE(dir.has("sum.txt"));
}

// Once a choice has been refused the status is 1, and a later success does not clear it. Input
// that ends between choices is a normal end, but one that ends where a file name is due is a
// refusal. Each case gets a fresh folder, so no sum.txt is carried over.
TEST(Program, TellsAScriptOfAnyRefusalByItsStatus) {
  const struct {
    const char* dialogue;
    int status;
  } cases[] = {
      {"1 a.txt 2 a.txt 3 sum.txt 8", 0},
      {"1 a.txt 2 a.txt 3 sum.txt", 0},  // the end of the input
      {"1 nosuch.txt 1 a.txt 8", 1},     // refused, though what follows succeeds
      {"1 nosuch.txt", 1},
      {"9 8", 1},
      {"1 a.txt 3 sum.txt 8", 1},
      {"1 a.txt 2 a.txt 3", 1},                           // no file name
      {"1 one.txt 2 one.txt 3 sum.txt 7 line.txt 8", 0},  // a remark is no refusal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialogue);
    scratch_dir dir;
    dir.put("a.txt", "1 0 1");
    dir.put("one.txt", "1 3 5");
    EXPECT_EQ(run_program(dir.path(), c.dialogue).status, c.status);
  }
}

// One unknown argument is enough for status 2, even beside a known one. In the last case the
// escape character must come back as the visible text \x1b, which a terminal does not act on.
TEST(Program, AnswersHelpAndVersionAndRefusesOtherArguments) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out_starts;  // standard output begins so
    const char* err;         // and standard error is
  } cases[] = {
      {{"--help"}, 0, "usage: tabfunc [-q | --quiet] [-h | --help] [--version]\n", ""},
      {{"-h"}, 0, "usage: tabfunc [-q | --quiet] [-h | --help] [--version]\n", ""},
      {{"--version"}, 0, "tabfunc 0.", ""},
      // Quiet, the menu runs as ever.
      {{"-q"}, 0, "1 - Vvesti pervuu function\n", ""},
      {{"--quiet"}, 0, "1 - Vvesti pervuu function\n", ""},
      // The first argument not understood is named.
      {{"--help", "extra"}, 2, "", "tabfunc: unknown argument 'extra'\nTry 'tabfunc --help'.\n"},
      {{"-x", "--help"}, 2, "", "tabfunc: unknown argument '-x'\nTry 'tabfunc --help'.\n"},
      {{"\x1b[2J"}, 2, "", "tabfunc: unknown argument '\\x1b[2J'\nTry 'tabfunc --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    scratch_dir dir;
    program_options options;
    options.args = c.args;
    // The menu would read this dialogue; a help or version run never does.
    const program_run r = run_program(dir.path(), "8", options);
    EXPECT_EQ(r.status, c.status);
    // Only the beginning is compared, cut to the length after conversion, since "\r\n" makes the
    // expected text longer on Windows.
    EXPECT_EQ(r.out.substr(0, native_lines(c.out_starts).size()), native_lines(c.out_starts));
    EXPECT_EQ(r.err, native_lines(c.err));
    // An empty out_starts matches any output in the check above, so refused arguments need this
    // one as well.
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// An unusable value does not stop the run: the status stays 0 and one note goes to standard error.
// A variable set to an empty value is noted too.
TEST(Program, NotesAThreadSettingThatItCannotUse) {
  const std::string note = "tabfunc: TABFUNC_THREADS='";
  for (const char* setting : {"abc", "2abc", "0", "-1", "+2", " 2", ""}) {
    SCOPED_TRACE(setting);
    scratch_dir dir;
    program_options options;
    options.env = {{"TABFUNC_THREADS", setting}};
    const program_run r = run_program(dir.path(), "8", options);
    EXPECT_EQ(r.status, 0);
    const std::string start = note + setting + "' is not a whole number from 1 up: ";
    EXPECT_EQ(r.err.substr(0, start.size()), start);
    EXPECT_NE(r.err.find(" used"), std::string::npos) << r.err;
    // The first line end must also be the last thing in the text, which holds only for a single
    // line.
    EXPECT_EQ(r.err.find(native_line_end), r.err.size() - native_line_end.size()) << "one line";
  }
  for (const char* setting : {"1", "2", "99999"}) {
    SCOPED_TRACE(setting);
    scratch_dir dir;
    program_options options;
    options.env = {{"TABFUNC_THREADS", setting}};
    EXPECT_EQ(run_program(dir.path(), "8", options).err, "");
  }
}

TEST(Program, EndsWithStatusOneWhenStandardOutputCannotBeWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full and a closed descriptor, which Windows has not";
#endif
  const struct {
    const char* name;
    std::string out_to;
    bool closed;
    const char* err;
  } cases[] = {
      {"a full device", "/dev/full", false,
       "tabfunc: standard output cannot be written: No space left on device\n"},
      {"closed", "", true, "tabfunc: standard output cannot be written: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    dir.put("a.txt", "1 0 1");
    program_options options;
    // An empty out_to keeps the runner's own output file, so the second case differs only by its
    // closed descriptor.
    options.out_to = c.out_to;
    options.out_closed = c.closed;
    // The run ends before the first choice: nothing is written.
    const program_run r = run_program(dir.path(), "1 a.txt 2 a.txt 3 sum.txt 8", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir.has("sum.txt"));
  }
}
