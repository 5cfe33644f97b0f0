#include "platform/file_replacement.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "native_lines.h"
#include "scratch_dir.h"
#include "table/table_write.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

std::size_t entries(const scratch_dir& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

}  // namespace

TEST(FileReplacement, ReplacesAnExistingFile) {
  scratch_dir dir;
  dir.put("out.txt", "a much longer text than the table\n");
  ASSERT_TRUE(succeeded(loaded({{1, 2}}).output(dir.file("out.txt"), {})));
  EXPECT_EQ(dir.get("out.txt"), native_lines("1 2\n"));
  // Replaced by a rename, on Windows too: no temporary file is left beside it.
  EXPECT_EQ(entries(dir), 1u);
}

#ifndef _WIN32
// Names that get no temporary file: what they are is for the system to say.
TEST(FileReplacement, LeavesNamesItCannotResolveToTheSystem) {
  scratch_dir dir;
  std::filesystem::create_symlink("loop.txt", dir.path() / "loop.txt");
  const func t = loaded({{1, 2}});
  EXPECT_EQ(t.output(dir.file("loop.txt"), {}).why(),
            "cannot be created: Too many levels of symbolic links");
  EXPECT_EQ(t.output(dir.file("new/"), {}).why(), "cannot be created: Is a directory");
}
#endif

#ifndef _WIN32
// The temporary name is short whatever the target's: a file of the longest
// name a folder takes, and one at the end of the longest path the system
// takes, are replaced (a new inode) with nothing left beside them. A name
// the system cannot take is refused before anything is written.
TEST(FileReplacement, ReplacesFilesOfTheLongestNamesAndRefusesLongerOnes) {
  const auto inode_of = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const scratch_dir dir;
  // A path of `length` bytes in the folder: folders of 200 bytes, then a file.
  const auto path_of = [&dir](std::size_t length) {
    std::string path = dir.path().string();
    while (length - path.size() > 256) path += "/" + std::string(200, 'd');
    std::filesystem::create_directories(path);
    return path + "/" + std::string(length - path.size() - 1, 'n');
  };
  const func t = loaded({{1, 2}});
  for (const std::size_t name_length :
       {std::size_t{1}, std::size_t{239}, std::size_t{240}, std::size_t{255}}) {
    SCOPED_TRACE(name_length);
    const std::string path = dir.file(std::string(name_length, 'n'));
    std::ofstream(path) << "old\n";
    const auto before = inode_of(path);
    ASSERT_TRUE(succeeded(t.output(path, {})));
    EXPECT_EQ(dir.get(std::string(name_length, 'n')), "1 2\n");
    EXPECT_NE(inode_of(path), before) << "written in place";
    std::filesystem::remove(path);
    EXPECT_EQ(entries(dir), 0U);
  }
  for (const std::size_t length : {std::size_t{4090}, std::size_t{PATH_MAX - 1}}) {
    SCOPED_TRACE(length);
    const std::string path = path_of(length);
    ASSERT_EQ(path.size(), length);
    std::ofstream(path) << "old\n";
    const auto before = inode_of(path);
    ASSERT_TRUE(succeeded(t.output(path, {})));
    EXPECT_NE(inode_of(path), before) << "written in place";
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove(path);
  }
  const struct {
    std::string path;
    const char* why;
  } refusals[] = {
      {dir.file(std::string(256, 'n')), "cannot be created: File name too long"},
      {path_of(std::size_t{PATH_MAX}), "cannot be created: File name too long"},
  };
  std::filesystem::remove_all(dir.path() / std::string(200, 'd'));
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path.size());
    EXPECT_EQ(t.output(r.path, {}).why(), r.why);
    EXPECT_EQ(entries(dir), 0U);
  }
}

// While a temporary file exists, the signals that would end the program are
// caught to remove it, except one that is ignored; afterwards every action is
// as before.
TEST(FileReplacement, CatchesEndingSignalsOnlyWhileTheTemporaryFileExists) {
  const int signals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old_int), 0);
  const auto actions = [&signals] {
    std::vector<void (*)(int)> handlers;
    for (const int sig : signals) {
      struct sigaction a {};
      sigaction(sig, nullptr, &a);
      handlers.push_back(a.sa_handler);
    }
    return handlers;
  };
  const std::vector<void (*)(int)> before = actions();
  std::vector<void (*)(int)> during;

  scratch_dir dir;
  ASSERT_TRUE(succeeded(write_file(dir.file("out.txt"), [&](const text_gather_sink& sink) {
    during = actions();
    const std::string_view piece = "1 2\n";
    sink({&piece, 1});
  })));
  EXPECT_EQ(dir.get("out.txt"), "1 2\n");
  EXPECT_EQ(actions(), before);
  ASSERT_EQ(during.size(), before.size());
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    SCOPED_TRACE(signals[i]);
    if (signals[i] == SIGINT) {
      EXPECT_EQ(during[i], SIG_IGN);
    } else {
      EXPECT_NE(during[i], before[i]);
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
}
#endif

#ifndef _WIN32
// The text of a small table waits in the stream's buffer until the close,
// where a file size limit makes it fail: the write is refused and the file
// it would have replaced stays.
TEST(FileReplacement, AFailedCloseLeavesTheFileAsItWas) {
  std::vector<point> pts(300);
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = {static_cast<double>(i), 1};
  const std::string text = format_table(pts, {});
  ASSERT_GT(text.size(), 1024u);
  ASSERT_LT(text.size(), 4096u);  // within one buffer of the stream
  scratch_dir dir;
  dir.put("keep.txt", "kept\n");

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto r = write_table(dir.file("keep.txt"), pts, {});
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_EQ(r.why(), "cannot be wholly written: File too large");
  EXPECT_EQ(dir.get("keep.txt"), "kept\n");
  EXPECT_EQ(entries(dir), 1u);
}
#endif
