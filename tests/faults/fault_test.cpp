// Injected faults, end to end: the built program with a whole dialogue on its
// standard input, in a scratch folder of fixture files. Every case checks the
// exit status, that standard output holds exactly the menus, the error lines
// word for word, and every file in the folder afterwards: the results that
// were written and nothing else changed. Streams and result files are compared
// as the platform writes them in text mode ("\r\n" line ends on Windows).
// Cases that need a device or a limit only POSIX has are skipped on Windows.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "menu_text.h"
#include "native_lines.h"
#include "program_runner.h"
#include "scratch_dir.h"

namespace {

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

// What a.txt + b.txt gives, and its interpolation at 0.5, as the result
// files hold them: in text mode, with the platform's line ends.
const std::string sum = native_lines("0 11\n1 22\n2 33\n3 44\n");
const std::string inter = native_lines("0 11\n0.5 16.5\n1 22\n1.5 27.5\n2 33\n2.5 38.5\n3 44\n");

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

struct fault_case {
  const char* name;
  std::string dialogue;
  int menus;
  std::string err;                             // the error stream, whole, as "\n" lines
  std::map<std::string, std::string> written;  // files the run creates or changes
  std::uint64_t address_space = 256 * mib;     // 0: no limit
  long max_rss_mb = 64;                        // 0: not checked
  bool needs_memory_limit = false;             // without the limit it would not end soon
  const char* posix_only_why = nullptr;        // why the case cannot run on Windows
};

// `c`, run on POSIX only, for the reason `why`.
fault_case posix_only(fault_case c, const char* why) {
  c.posix_only_why = why;
  return c;
}

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<fault_case>& info) { return info.param.name; }

class Fault : public testing::TestWithParam<fault_case> {};

TEST_P(Fault, IsRefusedAndLeavesTheRestAsItWas) {
  const fault_case& c = GetParam();
#ifdef _WIN32
  if (c.posix_only_why != nullptr) GTEST_SKIP() << c.posix_only_why;
#endif
  if (c.needs_memory_limit && !memory_is_measurable) {
    GTEST_SKIP() << "needs an address-space limit, which the address sanitizer rules out";
  }
  const scratch_dir dir;
  for (const auto& [name, content] : fixtures) dir.put(name, content);
  std::filesystem::create_directory(dir.path() / "adir");
  std::map<std::string, std::string> expected = snapshot(dir);
  for (const auto& [name, content] : c.written) expected[name] = content;

  program_options options;
  options.address_space = memory_is_measurable ? c.address_space : 0;
  const program_run r = run_program(dir.path(), c.dialogue, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, native_lines(menus(c.menus)));
  EXPECT_EQ(r.err, native_lines(c.err));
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
        posix_only(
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
            "needs /dev/full, a device that is always full, which Windows has not"),
        fault_case{"missing_folder",
                   std::string(before) + "3 missing/s.txt 6 missing/i.txt 6 i.txt 8",
                   6,
                   "tabfunc: missing/s.txt: cannot be created: No such file or directory\n"
                   "tabfunc: missing/i.txt: cannot be created: No such file or directory\n",
                   {{"i.txt", inter}}},
        fault_case{"folder_as_output",
                   std::string(before) + "3 adir 7 adir 6 i.txt 8",
                   6,
                   "tabfunc: adir: is a folder\n"
                   "tabfunc: adir: is a folder\n",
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
        refused_read("folder", "adir", "is a folder"),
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
          return posix_only(c,
                            "needs /dev/zero, an endless file, and an address-space limit, "
                            "which Windows has not");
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
