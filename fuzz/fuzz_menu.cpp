// The whole dialogue of run_menu on arbitrary standard input, in a scratch
// folder that holds a few small table files and a folder. Properties: it
// returns 0; standard output is whole repetitions of the menu, one per
// clearing of the console; every line on the error stream is one of the
// program's; and the run stops only at the end of the input or at choice 8.
//
// File names come from the input, so inputs that could name anything outside
// the scratch folder (a '/' or "..") are skipped before the dialogue runs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "main/menu.h"
#include "menu_text.h"
#include "number/number_format.h"
#include "platform/floating_point.h"

namespace {

struct fixture {
  const char* name;
  std::string_view content;
};

// Small ranges and steps on purpose: every grid a dialogue can reach from
// these (and from the files it writes) stays at a few thousand points.
constexpr fixture fixtures[] = {
    {"f1.txt", "4\n0 1\n1 2\n2 3\n3 4\n"},
    {"f2.txt", "5\n-1 10\n0 20\n1 30\n2 40\n3 50\n"},
    {"half.txt", "3\n0.5 1\n1 -2\n2.5 3e300\n"},
    {"same.txt", "3\n2 1\n2 2\n2 3\n"},
    {"down.txt", "3\n5 1\n4 2\n3 3\n"},
    {"bad.txt", "3\n0 1\n1 x\n"},
    {"cut.txt", "2\n0 1\n1 2.5e"},
    {"empty.txt", ""},
    {"zero.txt", "0\n"},
    {"huge.txt", "2000000000\n0 1\n"},
};

std::filesystem::path scratch;
int home = -1;  // the working folder of the fuzzer itself

// What a fixture file was when it was last written: a file written since
// (in place or replaced) differs in one of them.
struct file_state {
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};
};

file_state state_of(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, st.st_mtim};
}

bool same_state(const file_state& a, const file_state& b) {
  return a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

file_state written_state[std::size(fixtures)];

// Every input starts from the same files, whatever the last one wrote. Only
// what changed is put back: writing every file anew for every input would
// cost most of the run.
void reset_scratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
    const std::string name = entry.path().filename().string();
    const bool fixture_name = std::any_of(std::begin(fixtures), std::end(fixtures),
                                          [&name](const fixture& f) { return name == f.name; });
    const bool empty_folder =
        name == "adir" && entry.is_directory() && std::filesystem::is_empty(entry.path());
    if (!fixture_name && !empty_folder) std::filesystem::remove_all(entry.path());
  }
  for (std::size_t i = 0; i < std::size(fixtures); ++i) {
    const std::filesystem::path path = scratch / fixtures[i].name;
    if (same_state(state_of(path), written_state[i])) continue;
    std::filesystem::remove_all(path);
    std::ofstream(path, std::ios::binary) << fixtures[i].content;
    written_state[i] = state_of(path);
  }
  std::filesystem::create_directory(scratch / "adir");
}

// Whether the input read so far ends with the choice 8: the digits of the
// last number, without a minus sign, are 8 after any leading zeros.
bool ends_with_choice_8(std::string_view consumed) {
  std::size_t start = consumed.size();
  while (start > 0 && consumed[start - 1] >= '0' && consumed[start - 1] <= '9') --start;
  if (start == consumed.size() || (start > 0 && consumed[start - 1] == '-')) return false;
  std::string_view digits = consumed.substr(start);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits == "8";
}

bool lines_all_start_with(std::string_view text, std::string_view prefix) {
  if (text.empty()) return true;
  if (text.back() != '\n') return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.substr(pos, prefix.size()) != prefix) return false;
    pos = text.find('\n', pos) + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tabfunc::platform::setup_floating_point();
  scratch = make_scratch_folder();
  // The fuzzer's own files (corpus, crash inputs) are named relative to its
  // working folder, so the dialogue goes to the scratch folder only while it
  // runs.
  home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0) fuzz_fail("open(\".\")", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('/') != std::string::npos || input.find("..") != std::string::npos) return 0;

  reset_scratch();
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  int clears = 0;
  if (chdir(scratch.c_str()) != 0) fuzz_fail("chdir", __FILE__, __LINE__);
  // Each load reads in blocks of a few chunks per thread: on all of this
  // machine's threads, megabytes to allocate (and for the sanitizer to
  // mark) for every small file.
  const int status = tabfunc::run_menu(
      {.in = in, .out = out, .err = err, .clear_console = [&clears] { ++clears; }, .threads = 1});
  if (fchdir(home) != 0) fuzz_fail("fchdir", __FILE__, __LINE__);

  // 1 tells a script of a refusal, which is said on the error stream.
  FUZZ_CHECK(status == 0 || (status == 1 && !err.str().empty()));
  FUZZ_CHECK(clears >= 1);
  FUZZ_CHECK(out.str() == menus(clears));
  FUZZ_CHECK(lines_all_start_with(err.str(), "tabfunc: "));

  // The stream's own position, whatever state the stream is in.
  const auto consumed =
      static_cast<std::size_t>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
  FUZZ_CHECK(consumed <= input.size());
  if (consumed < input.size()) FUZZ_CHECK(ends_with_choice_8(input.substr(0, consumed)));
  return 0;
}
