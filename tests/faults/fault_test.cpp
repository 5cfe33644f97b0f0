// Injected faults, end to end: the built program with a whole dialogue on its
// standard input, in a scratch folder of fixture files. Every case checks the
// exit status, that standard output holds exactly the menus, the error lines
// word for word, and every file in the folder afterwards: the results that
// were written and nothing else changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "menu_text.h"
#include "scratch_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TABFUNC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABFUNC_ASAN 1
#endif
#endif

namespace {

// The sanitizers reserve terabytes of address space, so a limit on it, and
// any figure of resident memory, only means something without them.
#ifdef TABFUNC_ASAN
constexpr bool memory_is_measurable = false;
#else
constexpr bool memory_is_measurable = true;
#endif

struct run_result {
  int status = -1;  // the exit status, or -1 after a signal
  std::string out;
  std::string err;
  long max_rss_kb = 0;
};

// Runs the program in `dir` with `input` on its standard input, under a limit
// of `address_space` bytes when nonzero. Its three streams are files in a
// folder of their own, so that `dir` holds only what the program made of it.
run_result run_program(const scratch_dir& dir, const std::string& input, rlim_t address_space) {
  const scratch_dir io;
  io.put("stdin.txt", input);
  const std::string in = io.file("stdin.txt");
  const std::string out = io.file("stdout.txt");
  const std::string err = io.file("stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(126);
    }
    if (address_space != 0) {
      const rlimit limit{address_space, address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execl(TABFUNC_PROGRAM, TABFUNC_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  run_result r;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = io.get("stdout.txt");
  r.err = io.get("stderr.txt");
  r.max_rss_kb = usage.ru_maxrss;
  return r;
}

// Every entry of `dir`: a file with its content, a folder as "<folder>" and
// its entries under "name/".
std::map<std::string, std::string> snapshot(const scratch_dir& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string name = std::filesystem::relative(e.path(), dir.path()).string();
    entries[name] = e.is_directory() ? "<folder>" : dir.get(name);
  }
  return entries;
}

const std::map<std::string, std::string> fixtures = {
    {"a.txt", "4\n0 1\n1 2\n2 3\n3 4\n"},    {"b.txt", "4\n0 10\n1 20\n2 30\n3 40\n"},
    {"keep.txt", "an existing file\n"},      {"cut_exponent.txt", "2\n0 1\n1 2.5e"},
    {"cut_sign.txt", "2\n0 1\n1 -"},         {"cut_point.txt", "2\n0 1\n1 ."},
    {"cut_pair.txt", "2\n0 1.5\n1"},         {"cut_count.txt", "2"},
    {"huge_count.txt", "2000000000\n0 1\n"}, {"wide.txt", "2\n0 1\n100000000 2\n"},
};

// What a.txt + b.txt gives, and its interpolation at 0.5.
const std::string sum = "0 11\n1 22\n2 33\n3 44\n";
const std::string inter = "0 11\n0.5 16.5\n1 22\n1.5 27.5\n2 33\n2.5 38.5\n3 44\n";

constexpr rlim_t mib = rlim_t{1} << 20;

struct fault_case {
  const char* name;
  std::string dialogue;
  int menus;
  std::string err;                             // the error stream, whole
  std::map<std::string, std::string> written;  // files the run creates or changes
  rlim_t address_space = 256 * mib;            // 0: no limit
  long max_rss_mb = 64;                        // 0: not checked
  bool needs_memory_limit = false;             // without the limit it would not end soon
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<fault_case>& info) { return info.param.name; }

class Fault : public testing::TestWithParam<fault_case> {};

TEST_P(Fault, IsRefusedAndLeavesTheRestAsItWas) {
  const fault_case& c = GetParam();
  if (c.needs_memory_limit && !memory_is_measurable) GTEST_SKIP() << "needs a memory limit";
  const scratch_dir dir;
  for (const auto& [name, content] : fixtures) dir.put(name, content);
  std::filesystem::create_directory(dir.path() / "adir");
  std::map<std::string, std::string> expected = snapshot(dir);
  for (const auto& [name, content] : c.written) expected[name] = content;

  const run_result r = run_program(dir, c.dialogue, memory_is_measurable ? c.address_space : 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, menus(c.menus));
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(snapshot(dir), expected);
  if (memory_is_measurable && c.max_rss_mb != 0) {
    EXPECT_LT(r.max_rss_kb, c.max_rss_mb * 1024) << "resident memory in KiB";
  }
}

const char* const before = "1 a.txt 2 b.txt ";

INSTANTIATE_TEST_SUITE_P(
    Writes, Fault,
    testing::Values(
        // The full device takes the data and fails at close; every result
        // slot keeps what it computed, so the sum still interpolates.
        fault_case{"full_device",
                   std::string(before) +
                       "3 /dev/full 4 /dev/full 5 /dev/full 6 /dev/full 7 /dev/full 6 i.txt 8",
                   9,
                   "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
                   "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
                   "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
                   "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
                   "tabfunc: /dev/full: cannot be wholly written: No space left on device\n",
                   {{"i.txt", inter}}},
        fault_case{"missing_folder",
                   std::string(before) + "3 missing/s.txt 6 missing/i.txt 6 i.txt 8",
                   6,
                   "tabfunc: missing/s.txt: cannot be created: No such file or directory\n"
                   "tabfunc: missing/i.txt: cannot be created: No such file or directory\n",
                   {{"i.txt", inter}}},
        fault_case{"folder_as_output",
                   std::string(before) + "3 adir 7 adir 6 i.txt 8",
                   6,
                   "tabfunc: adir: cannot be created: Is a directory\n"
                   "tabfunc: adir: cannot be created: Is a directory\n",
                   {{"i.txt", inter}}},
        // Nothing computed: the named file, existing or not, is not touched.
        fault_case{
            "nothing_computed",
            "3 keep.txt 6 keep.txt 7 adir 1 a.txt 4 keep.txt 5 new.txt",
            7,
            "tabfunc: sum not computed: the first table is not loaded yet; keep.txt is left as it "
            "was\n"
            "tabfunc: interpolation not computed: no sum has been computed yet; keep.txt "
            "is left as it was\n"
            "tabfunc: line not computed: no sum has been computed yet; adir is left as it "
            "was\n"
            "tabfunc: difference not computed: the second table is not loaded yet; keep.txt is "
            "left "
            "as it was\n"
            "tabfunc: product not computed: the second table is not loaded yet; new.txt is left as "
            "it was\n",
            {}}),
    case_name);

// A refused file leaves the first table as it was: the sum is a.txt + b.txt.
fault_case refused_read(const char* name, const std::string& file, const std::string& why) {
  return {name,
          "1 a.txt 1 " + file + " 2 b.txt 3 s.txt 8",
          5,
          "tabfunc: " + file + ": " + why + "; the first table is unchanged\n",
          {{"s.txt", sum}}};
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Fault,
    testing::Values(
        refused_read("folder", "adir", "cannot be read: Is a directory"),
        refused_read("missing_file", "missing/a.txt",
                     "cannot be opened: No such file or directory"),
        refused_read("cut_in_exponent", "cut_exponent.txt", "line 3: '2.5e' is not a number"),
        refused_read("cut_after_sign", "cut_sign.txt", "line 3: '-' is not a number"),
        refused_read("cut_after_point", "cut_point.txt", "line 3: '.' is not a number"),
        refused_read("cut_in_pair", "cut_pair.txt", "the file ends after 1 of 2 points"),
        refused_read("cut_after_count", "cut_count.txt", "the count 2 is more than the file holds"),
        // Refused before anything is reserved: 2e9 points would be 32 GB.
        refused_read("huge_count", "huge_count.txt",
                     "the count 2000000000 is more than the file holds"),
        // An endless file is read until memory runs out, and then refused.
        [] {
          fault_case c = refused_read("endless_device", "/dev/zero", "out of memory");
          c.max_rss_mb = 0;
          c.needs_memory_limit = true;
          return c;
        }()),
    case_name);

// The input ends where a file name is due: one line says so, and the run ends.
fault_case ends_before_name(const char* name, char choice, const char* what) {
  return {name,
          std::string(before) + "3 s.txt " + choice,
          5,
          std::string("tabfunc: input ended where the file name for ") + what + " was due\n",
          {{"s.txt", sum}}};
}

INSTANTIATE_TEST_SUITE_P(InputEnds, Fault,
                         testing::Values(ends_before_name("first", '1', "the first table"),
                                         ends_before_name("second", '2', "the second table"),
                                         ends_before_name("sum", '3', "the sum"),
                                         ends_before_name("difference", '4', "the difference"),
                                         ends_before_name("product", '5', "the product"),
                                         ends_before_name("interpolation", '6',
                                                          "the interpolation"),
                                         ends_before_name("line", '7', "the line")),
                         case_name);

// A request too large for memory is refused like any other, and the run goes
// on: interpolating a sum over 0 to 1e8 at 0.5 asks for 2e8 points, 3.2 GB.
INSTANTIATE_TEST_SUITE_P(Memory, Fault, testing::Values([] {
                           fault_case c{"interpolation_too_large",
                                        "1 wide.txt 2 wide.txt 3 s.txt 6 i.txt 1 a.txt 2 b.txt "
                                        "3 s2.txt 8",
                                        8,
                                        "tabfunc: interpolation not computed: out of memory; "
                                        "i.txt is left as it was\n",
                                        {{"s.txt", "0 2\n5e+007 4\n"}, {"s2.txt", sum}}};
                           c.needs_memory_limit = true;
                           return c;
                         }()),
                         case_name);

}  // namespace
