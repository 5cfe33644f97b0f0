// The built program run as a user runs it, with a whole dialogue on its
// standard input. Its output is compared as the platform writes it: the
// console and the result files in text mode, so with "\r\n" line ends on
// Windows and "\n" on Linux.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
  EXPECT_EQ(r.out, native_lines(menus(3)));
  EXPECT_EQ(r.err,
            native_lines("tabfunc: missing.txt: cannot be opened: No such file or directory; the "
                         "first table is unchanged\n"
                         "tabfunc: sum not computed: the first table is not loaded yet; no file "
                         "was written\n"));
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
    EXPECT_EQ(r.err.find(native_line_end), r.err.size() - native_line_end.size()) << "one line";
  }
  {
    scratch_dir dir;
    program_options options;
    options.env = {{"TABFUNC_THREADS", "1"}};
    EXPECT_EQ(run_program(dir.path(), "8", options).err, "");
  }
  // More than any machine's processors: taken as the processors, told with
  // both figures; beyond the range of a count, told as such.
  const struct {
    const char* setting;
    const char* told;
  } above[] = {
      {"99999", "' is more than the "},
      {"99999999999999999999", "' is beyond the range of a count, more than the "},
  };
  for (const auto& c : above) {
    SCOPED_TRACE(c.setting);
    scratch_dir dir;
    program_options options;
    options.env = {{"TABFUNC_THREADS", c.setting}};
    const program_run r = run_program(dir.path(), "8", options);
    EXPECT_EQ(r.status, 0);
    const std::string start = note + c.setting + c.told;
    ASSERT_EQ(r.err.substr(0, start.size()), start);
    // "N processors the program may use: N threads are used", N alike.
    const std::string rest = r.err.substr(start.size());
    const std::string n = rest.substr(0, rest.find(' '));
    std::string told = n;
    told += n == "1" ? " processor" : " processors";
    told += " the program may use: ";
    told += n;
    told += n == "1" ? " thread is used" : " threads are used";
    told += native_line_end;
    EXPECT_EQ(rest, told);
  }
}

// Piped, "?" shows the help on standard error and is no refusal; standard
// output holds the menus alone.
TEST(Program, ShowsTheHelpOnStandardErrorAndEndsWithStatusZero) {
  scratch_dir dir;
  const program_run r = run_program(dir.path(), "?\nhelp\n8\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, native_lines(menus(3)));
  const std::string first =
      native_lines("The menu: type a choice, then a file name where one is due\n");
  ASSERT_TRUE(r.err.starts_with(first)) << r.err;
  EXPECT_NE(r.err.find(first, first.size()), std::string::npos) << "twice: " << r.err;
  EXPECT_NE(r.err.find(native_lines("  first: not loaded\n")), std::string::npos) << r.err;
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

// A choice is a whole word, piped as at a terminal: no part of a word is
// taken for a choice and the rest for a file name.
TEST(Program, RefusesWordsThatAreNotWhollyAChoice) {
  scratch_dir dir;
  dir.put("a.txt", "1 0 1");
  const program_run r = run_program(dir.path(), "1 a.txt 2 a.txt 3.5 3abc 1e0 9x +3x 8");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, native_lines("tabfunc: '3.5' is not a choice: type 1 to 8\n"
                                "tabfunc: '3abc' is not a choice: type 1 to 8\n"
                                "tabfunc: '1e0' is not a choice: type 1 to 8\n"
                                "tabfunc: '9x' is not a choice: type 1 to 8\n"
                                "tabfunc: '+3x' is not a choice: type 1 to 8\n"));
  for (const char* never_named : {".5", "abc", "e0", "x"}) EXPECT_FALSE(dir.has(never_named));
}

TEST(Program, RefusesANameHoldingANulByte) {
  scratch_dir dir;
  dir.put("a", "1 0 1");
  const program_run r = run_program(dir.path(), std::string("1 a\0b 8", 7));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, native_lines("tabfunc: a\\x00b: a file name cannot hold a NUL byte; the first "
                                "table is unchanged\n"));
}

// A name of 10^8 bytes is read and dropped, not held: under a limit of 64
// MiB of address space the run goes on.
TEST(Program, RefusesANameTooLongWithoutHoldingIt) {
  if (!memory_is_measurable) {
    GTEST_SKIP()
        << "needs an address-space limit, which Windows and the address sanitizer rule out";
  }
  scratch_dir dir;
  dir.put("a.txt", "1 0 1");
  program_options options;
  options.address_space = std::uint64_t{64} << 20;
  std::string dialogue = "1 ";
  dialogue.resize(2 + 100'000'000, 'n');
  dialogue += " 2 a.txt 8";
  const program_run r = run_program(dir.path(), dialogue, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tabfunc: " + std::string(60, 'n') +
                       "...: file name too long: 100000000 bytes, at most 4095; the first table "
                       "is unchanged\n");
  EXPECT_EQ(r.out, menus(3));
}

#ifndef _WIN32

// A reader that opens the FIFO `path`, reads `bytes` bytes of it (fewer
// where it ends first) and closes it.
std::thread reader_of(const std::string& path, std::size_t bytes) {
  return std::thread([path, bytes] {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::string got(bytes, '\0');
    for (std::size_t at = 0; at < bytes;) {
      const ssize_t n = read(fd, got.data() + at, bytes - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fd);
  });
}

// Ends `reader`, whose open may still wait for a writer where the program
// never opened the FIFO.
void end_reader(std::thread& reader, const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  reader.join();
}

// A result written into a FIFO whose reader leaves after 10 bytes: refused,
// and the dialogue goes on; standard output whose reader has gone ends the
// run with one line.
TEST(Program, APipeWhoseReaderHasGoneEndsNoRun) {
  scratch_dir dir;
  std::string big = "20000\n";
  for (int i = 0; i < 20000; ++i) big += std::to_string(i) + " " + std::to_string(i) + ".5\n";
  dir.put("big.txt", big);
  ASSERT_EQ(mkfifo(dir.file("result.fifo").c_str(), 0644), 0);
  std::thread reader = reader_of(dir.file("result.fifo"), 10);
  const program_run r = run_program(dir.path(), "1 big.txt 2 big.txt 3 result.fifo 4 diff.txt 8");
  end_reader(reader, dir.file("result.fifo"));
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tabfunc: result.fifo: cannot be wholly written: Broken pipe\n");
  EXPECT_TRUE(dir.has("diff.txt"));
  EXPECT_EQ(r.out, menus(5));

  ASSERT_EQ(mkfifo(dir.file("out.fifo").c_str(), 0644), 0);
  program_options options;
  options.out_to = dir.file("out.fifo");
  reader = reader_of(options.out_to, 0);
  const program_run closed = run_program(dir.path(), "1 big.txt 3 sum.txt 8", options);
  end_reader(reader, options.out_to);
  EXPECT_EQ(closed.signal, 0);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "tabfunc: standard output cannot be written: Broken pipe\n");
  EXPECT_FALSE(dir.has("sum.txt"));
}

#endif

// ---- Interrupts and the address space --------------------------------------

namespace {

// A table of `n` points at whole abscissae from `first`.
std::string whole_table(long n, long first) {
  std::string text = std::to_string(n) + "\n";
  for (long i = 0; i < n; ++i) {
    text += std::to_string(first + i) + " " + std::to_string(i % 1000) + ".25\n";
  }
  return text;
}

}  // namespace

#ifndef _WIN32

namespace {

// A dialogue fed through the FIFO `path`: `dialogue` is written at once, and
// the FIFO is closed (the end of the input) only once `release` is set, so
// that the program waits for more input until then.
class fed_input {
 public:
  fed_input(std::string path, std::string dialogue)
      : writer_([this, path = std::move(path), dialogue = std::move(dialogue)] {
          const int fd = open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          // EPIPE where the program has ended already (SIGPIPE is ignored
          // while the test runs).
          static_cast<void>(write(fd, dialogue.data(), dialogue.size()));
          released_.get_future().wait();
          close(fd);
        }) {}
  ~fed_input() {
    release();
    writer_.join();
  }
  fed_input(const fed_input&) = delete;
  fed_input& operator=(const fed_input&) = delete;

  void release() {
    if (!done_) released_.set_value();
    done_ = true;
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
  std::thread writer_;
};

}  // namespace

// A SIGINT is never lost, whenever it comes: one during a request cancels it
// (the run goes on and ends with status 1), one between requests ends the
// run as the interrupt does (status 130 at a shell). Each run waits for the
// end of its input until the signal is sent, so it comes while the program
// runs; it may come at any moment of the dialogue, and no run ends with
// status 0 as though it had never come. The moments are spread over the
// time that one run without a signal takes, which only makes the test find
// a lost signal sooner.
TEST(Program, NoInterruptIsLostWheneverItComes) {
  scratch_dir dir;
  dir.put("big.txt", whole_table(20000, 0));
  const std::string dialogue = "1 big.txt 2 big.txt 3 sum.txt 4 diff.txt 5 prod.txt 6 inter.txt\n";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_program(dir.path(), dialogue).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const auto saved_pipe = signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> microseconds(0, took.count());
  int ended = 0;
  int cancelled = 0;
  int lost = 0;
  constexpr int runs = 40;
  for (int run = 0; run < runs; ++run) {
    const long delay = microseconds(random);
    SCOPED_TRACE("signal after " + std::to_string(delay) + " us");
    const std::string fifo = dir.file("in.fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fed_input input(fifo, dialogue);
    program_options options;
    options.in_from = fifo;
    options.interrupt = program_options::interrupt_action::by_default;
    options.meanwhile = [&](int pid) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(pid, SIGINT);
      input.release();
    };
    const program_run r = run_program(dir.path(), "", options);
    if (r.signal == SIGINT) {
      ++ended;
    } else if (r.status == 1 && r.err.find(" cancelled") != std::string::npos) {
      ++cancelled;
    } else {
      ++lost;
      ADD_FAILURE() << "the interrupt was lost: status " << r.status << ", signal " << r.signal
                    << ", standard error:\n"
                    << r.err;
    }
  }
  signal(SIGPIPE, saved_pipe);
  std::cout << runs << " runs signalled: " << ended << " ended by the interrupt, " << cancelled
            << " with a request cancelled, " << lost << " lost\n";
}

// A SIGINT that the program's parent ignores stays ignored: the run goes on
// as though it never came.
TEST(Program, AnIgnoredInterruptStaysIgnored) {
  scratch_dir dir;
  dir.put("a.txt", "3\n0 1\n1 2\n2 4\n");
  const auto saved_pipe = signal(SIGPIPE, SIG_IGN);
  const std::string fifo = dir.file("in.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fed_input input(fifo, "1 a.txt 2 a.txt 3 sum.txt\n");
  program_options options;
  options.in_from = fifo;
  options.interrupt = program_options::interrupt_action::ignored;
  options.meanwhile = [&](int pid) {
    kill(pid, SIGINT);
    input.release();
  };
  const program_run r = run_program(dir.path(), "", options);
  signal(SIGPIPE, saved_pipe);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.get("sum.txt"), "0 2\n1 4\n2 8\n");
}

#endif

// The dialogue of two 10^6-point tables on every processor, under a limit
// of 400,000 KiB of address space, about three times its peak resident
// memory: the address space that each thread reserves beyond what it uses
// (a malloc arena of 64 MiB, a stack of 8 MiB) is bounded.
TEST(Program, RunsAMillionPointDialogueUnderAnAddressSpaceLimit) {
  if (!memory_is_measurable) {
    GTEST_SKIP()
        << "needs an address-space limit, which Windows and the address sanitizer rule out";
  }
  scratch_dir dir;
  dir.put("t1", whole_table(1'000'000, 0));
  dir.put("t2", whole_table(1'000'000, 1000));
  program_options options;
  options.address_space = std::uint64_t{400'000} << 10;
  const program_run r = run_program(dir.path(), "1 t1 2 t2 3 sum 4 diff 5 prod 6 inter 8", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, menus(7));
  ASSERT_TRUE(dir.has("inter"));
  const std::string sum = dir.get("sum");
  EXPECT_EQ(std::count(sum.begin(), sum.end(), '\n'), 999'000);
}
