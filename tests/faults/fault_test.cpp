// Injected faults, end to end: the built program with a whole dialogue on its
// standard input, in a scratch folder of fixture files. Every case checks the
// exit status, that standard output holds exactly the menus, the error lines
// word for word, and every file in the folder afterwards: the results that
// were written and nothing else changed. Streams and result files are compared
// as the platform writes them in text mode ("\r\n" line ends on Windows).
// Cases that need a device, a limit or a mechanism only POSIX has are skipped
// on Windows, each with its reason.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "menu_text.h"
#include "native_lines.h"
#include "program_runner.h"
#include "scratch_dir.h"

namespace {

// One entry of a folder as a user would check it.
struct entry {
  std::string kind;     // "file", "folder", "fifo", or "link to " and what the link holds
  unsigned mode = 0;    // the permission bits; a link has none of its own
  std::string owner;    // "user:group"
  std::string content;  // a file's
  bool operator==(const entry&) const = default;
};

void PrintTo(const entry& e, std::ostream* os) {
  *os << e.kind << ' ' << std::oct << e.mode << std::dec << ' ' << e.owner;
  if (e.kind != "file") return;
  // A table of megabytes shows by its size and start.
  *os << ", " << e.content.size() << " bytes \"";
  for (const char c : e.content.substr(0, 40))
    *os << (c == '\n' ? std::string("\\n") : std::string(1, c));
  *os << (e.content.size() > 40 ? "...\"" : "\"");
}

// "user:group" of a folder entry; Windows has no such owners.
std::string owner_of(const std::filesystem::path& p) {
#ifdef _WIN32
  static_cast<void>(p);
  return "";
#else
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return "?";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
#endif
}

// Every entry of `dir` by its path inside it. Links are not followed: a link
// is an entry of its own, and what it points to is another.
std::map<std::string, entry> snapshot(const scratch_dir& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, entry> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().lexically_relative(dir.path()).string();
    const fs::file_status s = e.symlink_status();
    entry& out = entries[name];
    out.owner = owner_of(e.path());
    if (fs::is_symlink(s)) {
      out.kind = "link to " + fs::read_symlink(e.path()).string();
      continue;
    }
#ifndef _WIN32
    // Windows keeps no POSIX permission bits.
    out.mode = static_cast<unsigned>(s.permissions());
#endif
    if (fs::is_directory(s)) {
      out.kind = "folder";
    } else if (fs::is_fifo(s)) {
      out.kind = "fifo";
    } else {
      out.kind = "file";
      out.content = dir.get(name);
    }
  }
  return entries;
}

// Whether two snapshots are equal; a difference shows as the entries that
// differ, not as the two folders whole.
testing::AssertionResult same_entries(const std::map<std::string, entry>& actual,
                                      const std::map<std::string, entry>& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  std::map<std::string, entry> all = actual;
  all.insert(expected.begin(), expected.end());
  for (const auto& [name, e] : all) {
    const auto got = actual.find(name);
    const auto want = expected.find(name);
    const auto show = [](const auto& it, const auto& m) {
      return it == m.end() ? std::string("absent") : testing::PrintToString(it->second);
    };
    if (got == actual.end() || want == expected.end() || !(got->second == want->second)) {
      failure << "\n  " << name << ": " << show(got, actual) << "\n    expected "
              << show(want, expected);
    }
  }
  return failure;
}

const std::map<std::string, std::string> fixtures = {
    {"a.txt", "4\n0 1\n1 2\n2 3\n3 4\n"},
    {"b.txt", "4\n0 10\n1 20\n2 30\n3 40\n"},
    {"keep.txt", "an existing file\n"},
    {"cut_exponent.txt", "2\n0 1\n1 2.5e"},
    {"cut_sign.txt", "2\n0 1\n1 -"},
    {"cut_point.txt", "2\n0 1\n1 ."},
    {"cut_pair.txt", "2\n0 1.5\n1"},
    {"cut_count.txt", "2"},
    {"huge_count.txt", "2000000000\n0 1\n"},
    {"wide.txt", "2\n0 1\n100000000 2\n"},
    {"private.txt", "mode 0600\n"},
    {"group.txt", "mode 0640\n"},
    {"theirs.txt", "nobody's\n"},
    {"target.txt", "behind two links\n"},
    {"special.txt", "set-user-ID, set-group-ID and sticky\n"},
};

// What a.txt and b.txt give: sum, difference, product, and the sum's
// interpolation at 0.5.
// As the result files hold them: in text mode, with the platform's line ends.
const std::string sum = native_lines("0 11\n1 22\n2 33\n3 44\n");
const std::string difference = native_lines("0 -9\n1 -18\n2 -27\n3 -36\n");
const std::string product = native_lines("0 10\n1 40\n2 90\n3 160\n");
const std::string inter = native_lines("0 11\n0.5 16.5\n1 22\n1.5 27.5\n2 33\n2.5 38.5\n3 44\n");

// A table of 200,000 points: its sum with itself takes 2.2 MB as text.
const std::string& big_table() {
  static const std::string text = [] {
    std::string t = "200000\n";
    for (int i = 0; i < 200'000; ++i)
      t += std::to_string(i) + ' ' + std::to_string(i % 1000) + '\n';
    return t;
  }();
  return text;
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

struct fault_case {
  const char* name;
  std::string dialogue;
  int menus;
  std::string err;                             // the error stream, whole
  std::map<std::string, std::string> written;  // files the run creates or changes
  std::uint64_t address_space = 256 * mib;     // 0: no limit
  long max_rss_mb = 64;                        // 0: not checked
  bool needs_memory_limit = false;             // without the limit it would not end soon
  std::uint64_t file_size = 0;                 // a file size limit; 0: none
  bool size_signal = false;                    // its signal SIGXFSZ at the default action
  int signal = 0;                              // the signal expected to end the run
  int umask = -1;                              // the umask of the run; -1: the test's own
  bool as_nobody = false;                      // needs root to run as `nobody`
  bool big_table = false;                      // big.txt in the folder, a 200,000-point table
  bool long_word = false;                      // word.txt in the folder, one word of 30 MB
  const char* posix_only = nullptr;            // why the case cannot run on Windows, if it cannot
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const testing::TestParamInfo<fault_case>& info) { return info.param.name; }

// The fixture files, with links of each kind, permission bits and an owner
// of their own; for a run as `nobody`, a folder it cannot write and a sticky
// one it can, each with a file it may write.
void put_fixtures(const scratch_dir& dir, const fault_case& c) {
  namespace fs = std::filesystem;
  const auto set_bits = [&dir](const std::string& name, unsigned bits) {
    fs::permissions(dir.path() / name, static_cast<fs::perms>(bits));
  };
  for (const auto& [name, content] : fixtures) dir.put(name, content);
  fs::create_directory(dir.path() / "adir");
  if (c.big_table) dir.put("big.txt", big_table());
  if (c.long_word) dir.put("word.txt", std::string(30 * mib, 'w'));
#ifndef _WIN32
  set_bits("private.txt", 0600);
  set_bits("group.txt", 0640);
  set_bits("special.txt", 07644);
  // Only root can give a file away; otherwise it stays the user's.
  static_cast<void>(chown(dir.file("theirs.txt").c_str(), nobody_id, nobody_id));
  fs::create_symlink("adir/up.txt", dir.path() / "chain.txt");
  fs::create_symlink("../target.txt", dir.path() / "adir" / "up.txt");
  fs::create_symlink("made.txt", dir.path() / "adir" / "dangling.txt");
  fs::create_symlink("/dev/full", dir.path() / "full.txt");
#endif
  if (c.as_nobody) {
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    set_bits("a.txt", 0644);
    set_bits("b.txt", 0644);
    for (const char* folder : {"locked", "sticky"}) {
      fs::create_directory(dir.path() / folder);
      dir.put(std::string(folder) + "/out.txt", "writable by all\n");
      set_bits(std::string(folder) + "/out.txt", 0666);
    }
    set_bits("locked", 0755);
    set_bits("sticky", 01777);
    // A folder open to all, with a read-only file of nobody's own.
    fs::create_directory(dir.path() / "open");
    set_bits("open", 0777);
    dir.put("open/read_only.txt", "read-only\n");
    set_bits("open/read_only.txt", 0444);
#ifndef _WIN32
    static_cast<void>(chown(dir.file("open/read_only.txt").c_str(), nobody_id, nobody_id));
#endif
  }
}

class Fault : public testing::TestWithParam<fault_case> {};

TEST_P(Fault, IsRefusedAndLeavesTheRestAsItWas) {
  const fault_case& c = GetParam();
#ifdef _WIN32
  if (c.posix_only != nullptr) GTEST_SKIP() << c.posix_only;
#else
  if (c.as_nobody && geteuid() != 0) GTEST_SKIP() << "only root can run the program as nobody";
#endif
  if (c.needs_memory_limit && !memory_is_measurable) {
    GTEST_SKIP() << "needs an address-space limit, which the address sanitizer rules out";
  }
  program_options options;
#ifndef _WIN32
  // The umask of the run is set here, for the child to inherit, and put back
  // when the case ends.
  struct umask_kept {
    int bits;
    ~umask_kept() {
      if (bits >= 0) umask(static_cast<mode_t>(bits));
    }
  } const old_umask{c.umask >= 0 ? static_cast<int>(umask(static_cast<mode_t>(c.umask))) : -1};
#endif
  const scratch_dir dir;
  put_fixtures(dir, c);
  std::map<std::string, entry> expected = snapshot(dir);
  for (const auto& [name, content] : c.written) {
    const auto old = expected.find(name);
    if (old != expected.end()) {
      old->second.content = content;  // a file replaced keeps its bits and owner
      continue;
    }
#ifdef _WIN32
    expected[name] = {"file", 0, "", content};
#else
    // A file the run makes is the run's user's, with the bits that the umask
    // leaves of 0666.
    const mode_t umask_bits = umask(0);
    umask(umask_bits);
    const std::string run_by = c.as_nobody
                                   ? std::to_string(nobody_id) + ":" + std::to_string(nobody_id)
                                   : std::to_string(geteuid()) + ":" + std::to_string(getegid());
    expected[name] = {"file", 0666U & ~umask_bits, run_by, content};
#endif
  }

  options.address_space = memory_is_measurable ? c.address_space : 0;
  options.file_size = c.file_size;
  options.size_signal = c.size_signal;
  options.as_nobody = c.as_nobody;
  const program_run r = run_program(dir.path(), c.dialogue, options);
  // A dialogue on a file ends with 1 when a request was refused.
  EXPECT_EQ(r.status, c.signal != 0 ? -1 : c.err.empty() ? 0 : 1);
  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.out, native_lines(menus(c.menus)));
  EXPECT_EQ(r.err, native_lines(c.err));
  EXPECT_TRUE(same_entries(snapshot(dir), expected));
  if (memory_is_measurable && c.max_rss_mb != 0) {
    EXPECT_LT(r.max_rss_kb, c.max_rss_mb * 1024) << "resident memory in KiB";
  }
}

// A case that needs a POSIX mechanism, named in the skip elsewhere.
fault_case posix(fault_case c, const char* mechanism) {
  c.posix_only = mechanism;
  return c;
}

const char* const before = "1 a.txt 2 b.txt ";

INSTANTIATE_TEST_SUITE_P(
    Writes, Fault,
    testing::Values(
        // The full device takes the data and fails at close; every result
        // slot keeps what it computed, so the sum still interpolates.
        posix({"full_device",
               std::string(before) +
                   "3 /dev/full 4 /dev/full 5 /dev/full 6 /dev/full 7 /dev/full 6 i.txt 8",
               9,
               "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
               "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
               "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
               "tabfunc: /dev/full: cannot be wholly written: No space left on device\n"
               "tabfunc: /dev/full: cannot be wholly written: No space left on device\n",
               {{"i.txt", inter}}},
              "/dev/full, a device that is always full"),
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
        fault_case{"nothing_computed",
                   "3 keep.txt 6 keep.txt 7 adir 1 a.txt 4 keep.txt 5 new.txt",
                   7,
                   "tabfunc: sum not computed: the first table is not loaded yet; keep.txt is left "
                   "as it was\n"
                   "tabfunc: interpolation not computed: no sum has been computed yet; keep.txt "
                   "is left as it was\n"
                   "tabfunc: line not computed: no sum has been computed yet; adir is left as it "
                   "was\n"
                   "tabfunc: difference not computed: the second table is not loaded yet; keep.txt "
                   "is left as it was\n"
                   "tabfunc: product not computed: the second table is not loaded yet; no file "
                   "was written\n",
                   {}}),
    case_name);

// The big table's sum written to `file` under a file size limit of 1 MiB:
// refused at the limit, whether the limit's signal is ignored or at its
// default action, which would end the run; the run goes on.
fault_case over_size_limit(const char* name, const char* file, bool size_signal) {
  fault_case c{name,
               std::string("1 big.txt 2 big.txt 3 ") + file + " 6 i.txt 8",
               5,
               std::string("tabfunc: ") + file +
                   ": cannot be wholly written: File too large\n"
                   "tabfunc: i.txt: cannot be wholly written: File too large\n",
               {}};
  c.file_size = mib;
  c.size_signal = size_signal;
  c.big_table = true;
  return posix(c, "a file size limit (setrlimit)");
}

// A new file under the umask `bits`: what the umask leaves of 0666.
fault_case new_file_under_umask(const char* name, int bits) {
  fault_case c{name, std::string(before) + "3 new.txt 8", 4, "", {{"new.txt", sum}}};
  c.umask = bits;
  return posix(c, "a umask");
}

// A case run as `nobody`, to whom folder permissions apply.
fault_case as_nobody(fault_case c) {
  c.as_nobody = true;
  return posix(c, "users and permission bits");
}

// A result replaces its file whole or not at all: a failed write leaves the
// old file, or no file, and never a temporary file (the snapshot holds every
// entry). What is not a regular file is written in place.
INSTANTIATE_TEST_SUITE_P(
    Replaces, Fault,
    testing::Values(
        over_size_limit("size_limit_over_a_file", "keep.txt", false),
        over_size_limit("size_limit_new_name", "new.txt", false),
        over_size_limit("size_limit_signal_at_default", "keep.txt", true),
        new_file_under_umask("umask_000", 0), new_file_under_umask("umask_002", 002),
        new_file_under_umask("umask_077", 077),
        // A device behind a link is written as a device, and the link stays.
        posix({"link_to_full_device",
               std::string(before) + "3 full.txt 8",
               4,
               "tabfunc: full.txt: cannot be wholly written: No space left on device\n",
               {}},
              "/dev/full"),
        posix({"null_device", std::string(before) + "3 /dev/null 8", 4, "", {}}, "/dev/null"),
        // Bits 0600, 0640 and 07644 (set-user-ID, set-group-ID, sticky), and
        // a file of another owner (when run by root).
        posix({"bits_and_owner_kept",
               std::string(before) + "3 private.txt 4 group.txt 5 theirs.txt 6 special.txt 8",
               7,
               "",
               {{"private.txt", sum},
                {"group.txt", difference},
                {"theirs.txt", product},
                {"special.txt", inter}}},
              "permission bits and owners"),
        // chain.txt -> adir/up.txt -> ../target.txt, each read from the folder of
        // its link; a dangling link makes the file it names.
        posix({"links_followed",
               std::string(before) + "3 chain.txt 4 adir/dangling.txt 8",
               5,
               "",
               {{"target.txt", sum}, {"adir/made.txt", difference}}},
              "symbolic links"),
        over_size_limit("size_limit_through_links", "chain.txt", false),
        // The folder refuses a temporary file: the file is written in place,
        // and a new name cannot be made, as before.
        as_nobody({"locked_folder",
                   std::string(before) + "3 locked/out.txt 4 locked/new.txt 8",
                   5,
                   "tabfunc: locked/new.txt: cannot be created: Permission denied\n",
                   {{"locked/out.txt", sum}}}),
        // A sticky folder takes the temporary file but refuses the rename
        // over root's file: written in place, it stays root's.
        as_nobody({"sticky_folder",
                   std::string(before) + "3 sticky/out.txt 4 sticky/new.txt 8",
                   5,
                   "",
                   {{"sticky/out.txt", sum}, {"sticky/new.txt", difference}}}),
        // A file its owner may not write is refused, as opening it would be,
        // though the folder would let the rename past that.
        as_nobody({"read_only_file",
                   std::string(before) + "3 open/read_only.txt 4 open/new.txt 8",
                   5,
                   "tabfunc: open/read_only.txt: cannot be created: Permission denied\n",
                   {{"open/new.txt", difference}}})),
    case_name);

#ifndef _WIN32
// A FIFO is written in place: its reader gets the table, and it stays a FIFO.
TEST(WrittenInPlace, FifoGetsTheTableAndStays) {
  const scratch_dir dir;
  for (const char* name : {"a.txt", "b.txt"}) dir.put(name, fixtures.at(name));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  // Open before the run, so that the program's open does not wait; the pipe
  // holds the few lines until they are read.
  const int fd = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::map<std::string, entry> before_run = snapshot(dir);
  const program_run r = run_program(dir.path(), std::string(before) + "3 fifo 8");
  std::string got;
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(got, sum);
  EXPECT_TRUE(same_entries(snapshot(dir), before_run));
}

#ifdef __linux__
// The built program syncs a result before its rename and its folder after;
// TABFUNC_SYNC=0 leaves both out. Seen with strace, skipped without it.
TEST(Durable, SyncsEachResultUnlessTabfuncSyncIsZero) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "needs strace (Debian package strace) to see the program's calls";
  }
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "syncing" : "TABFUNC_SYNC=0");
    const scratch_dir dir;
    for (const char* name : {"a.txt", "b.txt"}) dir.put(name, fixtures.at(name));
    const scratch_dir aside;
    aside.put("dialogue.txt", std::string(before) + "3 sum.txt 8");
    const std::string trace = aside.file("trace.txt");
    // Everything the child needs, made before the fork.
    std::vector<std::string> env_text;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view var = *e;
      if (var.starts_with(asan)) {
        asan = std::string(var) + ":";
      } else if (!var.starts_with("TABFUNC_SYNC=")) {
        env_text.emplace_back(var);
      }
    }
    // The leak check of the sanitizer build cannot run under a tracer.
    env_text.push_back(asan + "detect_leaks=0");
    if (!sync) env_text.emplace_back("TABFUNC_SYNC=0");
    std::vector<char*> env;
    env.reserve(env_text.size() + 1);
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = {strace,
                                         "-f",
                                         "-qq",
                                         "-o",
                                         trace,
                                         "-e",
                                         "trace=fdatasync,fsync,rename,renameat,renameat2",
                                         TABFUNC_PROGRAM};
    std::vector<char*> args;
    args.reserve(arg_text.size() + 1);
    for (std::string& a : arg_text) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string input = aside.file("dialogue.txt");
    const std::string folder = dir.path().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int in = open(input.c_str(), O_RDONLY);
      const int null = open("/dev/null", O_WRONLY);
      if (in < 0 || null < 0 || dup2(in, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
          chdir(folder.c_str()) != 0) {
        _exit(127);
      }
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.get("sum.txt"), sum);
    std::vector<std::string> calls;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      // "PID name(arguments) = result"
      const std::size_t start = line.find_first_not_of(' ', line.find(' '));
      std::string name = line.substr(start, line.find('(') - start);
      if (name.starts_with("rename")) name = "rename";
      calls.push_back(name);
    }
    const std::vector<std::string> expected =
        sync ? std::vector<std::string>{"fdatasync", "rename", "fsync"}
             : std::vector<std::string>{"rename"};
    EXPECT_EQ(calls, expected);
  }
}
#endif

// A run ended by SIGTERM while it writes leaves no temporary file, and the
// file it was writing is the old one or the new one, whole. The signal goes
// out once the temporary file shows in the folder; a run that ended before
// that is tried again.
TEST(Interrupted, WriteLeavesNoTemporaryFile) {
  namespace fs = std::filesystem;
  const scratch_dir dir;
  dir.put("big.txt", big_table());
  dir.put("keep.txt", fixtures.at("keep.txt"));
  std::string big_sum;
  for (int i = 0; i < 200'000; ++i) {
    big_sum += std::to_string(i) + ' ' + std::to_string(2 * (i % 1000)) + '\n';
  }
  const auto temp_shows = [&dir] {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with(".tabfunc-")) return true;
    }
    return false;
  };
  const auto signal_when_writing = [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (temp_shows()) {
        kill(pid, SIGTERM);
        return;
      }
      // Ended already: left for the runner to collect.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  };
  int signal = 0;
  for (int attempt = 0; attempt < 5 && signal == 0; ++attempt) {
    program_options options;
    options.meanwhile = signal_when_writing;
    const program_run r =
        run_program(dir.path(), "1 big.txt 2 big.txt 3 keep.txt 3 keep.txt 3 keep.txt 8", options);
    signal = r.signal;
    if (signal == 0) {
      EXPECT_EQ(r.status, 0);
    }
  }
  ASSERT_EQ(signal, SIGTERM) << "no run was still writing when the signal went out";
  const std::map<std::string, entry> after = snapshot(dir);
  EXPECT_EQ(after.size(), 2U) << testing::PrintToString(after);
  ASSERT_EQ(after.count("keep.txt"), 1U);
  const std::string& kept = after.at("keep.txt").content;
  EXPECT_TRUE(kept == fixtures.at("keep.txt") || kept == big_sum) << kept.size() << " bytes";
}

// Whether the line `field` of /proc/<pid>/status, a mask in hexadecimal,
// holds `sig`.
bool status_mask_has(int pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) {
      return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1) & 1U) != 0;
    }
  }
  return false;
}

// A run started with the interrupt ignored (in the background of a script,
// under nohup) ignores it in a request too: the load of a FIFO that waits
// for its writer goes on through the signal.
TEST(Interrupted, AnIgnoredInterruptStaysIgnoredInARequest) {
  const scratch_dir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  bool no_wchan = false;
  bool waited = false;
  bool ignored = false;
  const auto signal_then_feed = [&](int pid) {
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string waits_in;
    while (waits_in != "wait_for_partner" && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(wchan);
      if (!in) {
        no_wchan = true;
        break;
      }
      waits_in.assign(std::istreambuf_iterator<char>(in), {});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waited = waits_in == "wait_for_partner";
    if (waited) {
      ignored = status_mask_has(pid, "SigIgn", SIGINT) && !status_mask_has(pid, "SigCgt", SIGINT);
      kill(pid, SIGINT);
    }
    // Where the program no longer waits, there is no reader and no feed.
    const int fd = open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, "1\n0 1\n", 6), 6);
      close(fd);
    }
  };
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &saved), 0);
  program_options options;
  options.meanwhile = signal_then_feed;
  const program_run r = run_program(dir.path(), "1 fifo 8", options);
  sigaction(SIGINT, &saved, nullptr);
  if (no_wchan) GTEST_SKIP() << "needs /proc/<pid>/wchan to see the program wait in open()";
  ASSERT_TRUE(waited) << "the program did not wait in its open of the FIFO";
  EXPECT_TRUE(ignored) << "the interrupt is caught while the request runs";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}
#endif

std::string repeated(const std::string& s, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += s;
  return all;
}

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
        refused_read("cut_after_count", "cut_count.txt",
                     "line 1: the file ends, and the count 2 is more than it holds"),
        // Refused before anything is reserved: 2e9 points would be 32 GB.
        refused_read("huge_count", "huge_count.txt",
                     "line 2: the file ends, and the count 2000000000 is more than it holds"),
        // A file of one long word: the message quotes it briefly, and costs
        // no second copy of it.
        [] {
          fault_case c = refused_read(
              "one_long_word", "word.txt",
              "line 1: the count '" + std::string(60, 'w') + "...' is not a whole number");
          c.long_word = true;
          return c;
        }(),
        // An endless file is refused at its first word, read no further
        // than a block.
        [] {
          fault_case c = refused_read(
              "endless_device", "/dev/zero",
              "line 1: the count '" + repeated("\\x00", 60) + "...' is not a whole number");
          return posix(c, "/dev/zero, an endless file");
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
                           fault_case c{
                               "interpolation_too_large",
                               "1 wide.txt 2 wide.txt 3 s.txt 6 i.txt 1 a.txt 2 b.txt "
                               "3 s2.txt 8",
                               8,
                               "tabfunc: wide.txt: results use the table's grid of step "
                               "5e+007, not the file's abscissae\n"
                               "tabfunc: wide.txt: results use the table's grid of step "
                               "5e+007, not the file's abscissae\n"
                               "tabfunc: interpolation not computed: out of memory; "
                               "no file was written\n",
                               {{"s.txt", native_lines("0 2\n5e+007 4\n")}, {"s2.txt", sum}}};
                           c.needs_memory_limit = true;
                           return posix(c, "an address-space limit");
                         }()),
                         case_name);

}  // namespace
