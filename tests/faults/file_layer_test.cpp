// The file layer through its seam: every call of a load and of a write
// failed in turn, the order of the calls that make a result durable, and
// what the menu says of a file written in place.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/text.h"
#include "faulty_file_system.h"
#include "main/menu.h"
#include "native_lines.h"
#include "platform/write_behind.h"
#include "scratch_dir.h"
#include "table/file_io.h"

using namespace tabfunc;

namespace {

const std::string first_text = "3\n0 1\n1 2\n2 3\n";
const std::string second_text = "3\n0 10\n1 20\n2 30\n";
const std::string other_text = "3\n0 5\n1 6\n2 7\n";
// first + second, and the table of other_text + second.
const std::string first_sum = native_lines("0 11\n1 22\n2 33\n");
const std::string other_sum = native_lines("0 15\n1 26\n2 37\n");
// The sum of the first and second tables on the grid of step 0.5.
const std::string first_sum_inter = native_lines("0 11\n0.5 16.5\n1 22\n1.5 27.5\n2 33\n");
const std::string old_text = "the old text, which is no table\n";

// A text written as six pieces, one point each; with a write-back stretch
// of one piece and four under way (a_piece_a_stretch), its writing waits for
// stretches on the disk twice.
constexpr std::string_view one_point = "1 2\n";
constexpr platform::write_back_shape a_piece_a_stretch{.stretch = one_point.size(), .ahead = 4};
constexpr int six = 6;
void six_points(const text_gather_sink& sink) {
  for (int i = 0; i < six; ++i) sink({&one_point, 1});
}
const std::string six_points_text = [] {
  std::string all;
  for (int i = 0; i < six; ++i) all += one_point;
  return all;
}();

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_temporary_file(const scratch_dir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with(".tabfunc-")) return true;
  }
  return false;
}

// The four requests of a run: both tables loaded, then the request under
// test, then one that shows what the slots hold. Only the third goes
// through `files` armed.
struct dialogue_run {
  int status = 0;
  std::vector<std::string> lines;  // of standard error
};

dialogue_run run_dialogue(faulty_file_system& files, const scratch_dir& dir,
                          const std::string& request, const std::string& check) {
  std::istringstream in("1 " + dir.file("a.txt") + "\n2 " + dir.file("b.txt") + "\n" + request +
                        "\n" + check + "\n8\n");
  std::ostringstream out;
  std::ostringstream err;
  int requests = 0;
  // A stretch of a few bytes, so that the sum's writing waits for some on the disk.
  const platform::use_file_layer layer(
      {.files = &files, .sync = true, .write_back = {.stretch = 2, .ahead = 4}});
  dialogue_run run;
  run.status = run_menu({.in = in,
                         .out = out,
                         .err = err,
                         .clear_console = [] {},
                         .ask_and_confirm = true,
                         .on_request =
                             [&](bool running) {
                               if (!running) {
                                 files.stop_counting();
                               } else if (++requests == 3) {
                                 files.start_counting();
                               }
                             },
                         .threads = 2});
  run.lines = lines_of(err.str());
  return run;
}

// What happens to the file of the request under test, in one scenario.
struct scenario {
  const char* name;
  std::string request;  // with "@" for the folder
  bool load;            // a load of other_text into the first table, else a write of the sum
  enum { fresh, existing, fifo } target;
};

std::string in_folder(std::string text, const scratch_dir& dir) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    // As scratch_dir::file joins a name to the folder.
    text.replace(at, 1, (dir.path() / "").string());
  }
  return text;
}

#ifndef _WIN32
// The other end of a FIFO, on a thread of its own while a run goes on: it
// feeds `text` to a reader or drains what a writer sends. It opens without
// waiting for ever, so that a run which never opened the FIFO leaves no
// thread behind.
class fifo_end {
 public:
  fifo_end(const std::string& path, bool feeds, std::string text)
      : path_(path), feeds_(feeds), text_(std::move(text)) {
    thread_ = std::thread([this] {
      // A reader that went away gives EPIPE, not the signal.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      const int fd = open(path_.c_str(), feeds_ ? O_WRONLY : O_RDONLY);
      if (fd < 0) {
        done_ = true;
        return;
      }
      if (feeds_) {
        static_cast<void>(::write(fd, text_.data(), text_.size()));
      } else {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
          got_.append(buffer, static_cast<std::size_t>(n));
        }
      }
      close(fd);
      done_ = true;
    });
  }
  // Opens the other side too, so that an end still waiting in its open
  // goes on and ends.
  ~fifo_end() { finish(); }
  fifo_end(const fifo_end&) = delete;
  fifo_end& operator=(const fifo_end&) = delete;

  const std::string& finish() {
    if (thread_.joinable()) {
      // A partner that came and went is enough for an open that waits; the
      // thread may not have reached its open yet, so until it is done.
      while (!done_) {
        const int other = open(path_.c_str(), (feeds_ ? O_RDONLY : O_RDWR) | O_NONBLOCK);
        if (other >= 0) close(other);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      thread_.join();
    }
    return got_;
  }

 private:
  std::string path_;
  bool feeds_;
  std::string text_;
  std::string got_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};
#endif

class FileLayerWalk : public testing::TestWithParam<scenario> {};

// Every call of the request, failed in turn with every error it may give:
// one line naming the file and the error, or the request done as without
// the failure; a load that failed leaves the first table as it was, a sum
// whose write failed is kept; the file is old or new, whole, and no
// temporary file is left.
TEST_P(FileLayerWalk, EveryFailureOfEveryCallLeavesTheTablesAndTheFileWhole) {
  const scenario& s = GetParam();
#ifdef _WIN32
  if (s.target == scenario::fifo) GTEST_SKIP() << "needs a FIFO, which Windows has not";
#endif
  const int errors[] = {EIO,    ENOSPC,
#ifdef EDQUOT
                        EDQUOT,
#endif
                        EINTR,  EACCES, faulty_file_system::short_transfer};
  faulty_file_system files;
  std::size_t tried = 0;
  std::vector<std::string> baseline_calls;
  std::vector<std::string> baseline;
  // One folder, emptied before each run, so that the lines of every run name
  // the same files.
  const scratch_dir dir;
  // Round 0 fails nothing and sets the baseline: the calls to walk and the lines.
  for (std::size_t k = 0; k == 0 || k <= baseline_calls.size(); ++k) {
    for (const int error : errors) {
      if (k == 0 && error != errors[0]) continue;
      const std::string what = k == 0 ? std::string("no failure")
                                      : "call " + std::to_string(k) + " (" + baseline_calls[k - 1] +
                                            ") failing with " +
                                            (error > 0 ? std::strerror(error) : "a short transfer");
      SCOPED_TRACE(what);
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::filesystem::remove(e.path());
      }
      dir.put("a.txt", first_text);
      dir.put("b.txt", second_text);
      dir.put("c.txt", other_text);
      const std::string target = dir.file(s.load ? "c.txt" : "sum.txt");
#ifndef _WIN32
      std::optional<fifo_end> other_end;
      if (s.target == scenario::fifo) {
        const std::string fifo = dir.file("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        other_end.emplace(fifo, s.load, other_text);
      }
#endif
      if (s.target == scenario::existing) dir.put("sum.txt", old_text);
      files.arm(k, error);
      const dialogue_run run =
          run_dialogue(files, dir, in_folder(s.request, dir),
                       in_folder(s.load ? "3 @check.txt" : "6 @check.txt", dir));
      std::string fifo_got;
#ifndef _WIN32
      if (other_end) fifo_got = other_end->finish();
#endif
      if (k == 0) {
        baseline_calls = files.failable_calls();
        baseline = run.lines;
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(baseline.size(), 4U) << testing::PrintToString(baseline);
        ASSERT_GT(baseline_calls.size(), 0U);
      }
      if (k > 0 && !files.hit()) continue;
      if (k > 0) ++tried;
      ASSERT_EQ(run.lines.size(), 4U) << testing::PrintToString(run.lines);
      EXPECT_EQ(run.lines[0], baseline[0]);
      EXPECT_EQ(run.lines[1], baseline[1]);
      EXPECT_EQ(run.lines[3], baseline[3]);
      const std::string& line = run.lines[2];
      const bool done = line == baseline[2] ||
                        line == baseline[2] + "; written in place: the folder cannot be written";
      if (!done) {
        const std::string shown = brief(s.target == scenario::fifo ? dir.file("fifo") : target);
        EXPECT_TRUE(line.starts_with("tabfunc: " + shown + ": ")) << line;
        EXPECT_NE(line.find(std::strerror(error > 0 ? error : EIO)), std::string::npos) << line;
        // A call interrupted, or one that moved part of the bytes, is made again.
        EXPECT_NE(error, EINTR) << line;
        EXPECT_NE(error, faulty_file_system::short_transfer) << line;
      }
      if (s.load) {
        // The slot holds the new table or the old one, as the run says.
        EXPECT_EQ(dir.get("check.txt"), done ? other_sum : first_sum);
      } else {
        // The sum is kept, written or not.
        EXPECT_EQ(dir.get("check.txt"), first_sum_inter);
        if (s.target == scenario::fifo) {
          if (done) {
            EXPECT_EQ(fifo_got, first_sum);
          }
        } else if (done || dir.has("sum.txt")) {
          const std::string now = dir.get("sum.txt");
          EXPECT_TRUE(now == first_sum ||
                      (!done && s.target == scenario::existing && now == old_text))
              << now.size() << " bytes";
        }
        if (s.target == scenario::existing && !done) {
          EXPECT_TRUE(dir.has("sum.txt"));
        }
      }
      EXPECT_FALSE(has_temporary_file(dir));
    }
  }
  std::cout << "fault walk, " << s.name << ": " << tried << " failures tried over "
            << baseline_calls.size() << " calls\n";
  EXPECT_GT(tried, baseline_calls.size());
}

void PrintTo(const scenario& s, std::ostream* os) { *os << s.name; }

std::string scenario_name(const testing::TestParamInfo<scenario>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Calls, FileLayerWalk,
    testing::Values(scenario{"load", "1 @c.txt", true, scenario::existing},
                    scenario{"load_from_fifo", "1 @fifo", true, scenario::fifo},
                    scenario{"write_new", "3 @sum.txt", false, scenario::fresh},
                    scenario{"write_over", "3 @sum.txt", false, scenario::existing},
                    scenario{"write_to_fifo", "3 @fifo", false, scenario::fifo}),
    scenario_name);

// The calls that make a replacement durable, in their order, and that a
// file written in place or a run without syncing makes none of them. The
// write-back's stretch is one piece: each write starts the write-back of its
// own, and from the fifth on the stretch four behind it is waited for and
// dropped from the cache.
TEST(FileLayerOrder, SyncsTheFileBeforeItsRenameAndTheFolderAfter) {
  // The calls that write, sync, close or rename, in order.
  const auto writes_of = [](const std::vector<std::string>& calls) {
    std::vector<std::string> kept;
    for (const std::string& c : calls) {
      if (c == "write" || c == "start_write_back" || c == "wait_and_drop" || c == "sync" ||
          c == "close" || c == "rename_in" || c == "sync_folder") {
        kept.push_back(c);
      }
    }
    return kept;
  };
  using calls = std::vector<std::string>;
  // clang-format off
  const calls written_synced = {"write", "start_write_back",
                                "write", "start_write_back",
                                "write", "start_write_back",
                                "write", "start_write_back",
                                "write", "start_write_back", "wait_and_drop",
                                "write", "start_write_back", "wait_and_drop"};
  // clang-format on
  const auto then = [](calls first, const calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const calls replaced = then(written_synced, {"sync", "close", "rename_in", "sync_folder"});
  const calls in_place_synced = then(written_synced, {"sync", "close"});
  const calls six_writes(six, "write");
  const calls replaced_unsynced = then(six_writes, {"close", "rename_in"});
  const calls in_place = then(six_writes, {"close"});
  const scratch_dir dir;
  dir.put("old.txt", "old\n");
  const struct {
    const char* name;
    std::string file;
    bool sync;
    bool folder_refuses;
    const calls& expected;
  } cases[] = {
      {"a new file", dir.file("new.txt"), true, false, replaced},
      {"a file replaced", dir.file("old.txt"), true, false, replaced},
      {"TABFUNC_SYNC=0", dir.file("old.txt"), false, false, replaced_unsynced},
      {"a regular file in a folder that refuses new files", dir.file("old.txt"), true, true,
       in_place_synced},
#ifndef _WIN32
      {"a device", "/dev/null", true, false, in_place},
      {"a FIFO", dir.file("fifo"), true, false, in_place},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    faulty_file_system files;
    if (c.folder_refuses) files.fail_every("create_in", EACCES);
    files.start_counting();
#ifndef _WIN32
    std::optional<fifo_end> reader;
    if (c.file == dir.file("fifo")) reader.emplace(c.file, false, "");
#endif
    result<file_written> r = refused("not run");
    {
      const platform::use_file_layer layer(
          {.files = &files, .sync = c.sync, .write_back = a_piece_a_stretch});
      r = write_file(c.file, six_points);
    }
    ASSERT_TRUE(r.ok()) << r.why();
    EXPECT_EQ(r->in_place_for_folder, c.folder_refuses);
    EXPECT_EQ(writes_of(files.calls()), c.expected);
#ifndef _WIN32
    if (reader) {
      EXPECT_EQ(reader->finish(), six_points_text);
      continue;
    }
#endif
    if (c.file != "/dev/null") {
      EXPECT_EQ(dir.get(std::filesystem::path(c.file).filename().string()),
                native_lines(six_points_text));
    }
  }
}

// Beside the writing, the write-back makes the calls it makes in it, all of
// them before the sync; and a stretch that fails to reach the disk fails
// the write, the old file kept.
TEST(FileLayerOrder, AWriteBackBesideTheWritingEndsBeforeTheSync) {
  const scratch_dir dir;
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a stretch fails" : "every stretch reaches the disk");
    dir.put("out.txt", old_text);
    faulty_file_system files;
    if (failing) files.fail_every("wait_and_drop", EIO);
    files.start_counting();
    result<file_written> r = refused("not run");
    {
      const platform::use_file_layer layer(
          {.files = &files, .sync = true, .write_back = a_piece_a_stretch});
      r = write_file(dir.file("out.txt"), six_points, nullptr, true);
    }
    const std::vector<std::string> seen = files.calls();
    const auto sync_at = std::find(seen.begin(), seen.end(), "sync");
    const auto count = [&](auto from, const char* call) {
      return std::count(from, seen.end(), call);
    };
    if (failing) {
      EXPECT_EQ(r.why(), "cannot be wholly written: " + std::string(std::strerror(EIO)));
      EXPECT_EQ(dir.get("out.txt"), old_text);
      EXPECT_EQ(sync_at, seen.end());
    } else {
      ASSERT_TRUE(r.ok()) << r.why();
      EXPECT_EQ(count(seen.begin(), "start_write_back"), six);
      EXPECT_EQ(count(seen.begin(), "wait_and_drop"), 2);
      ASSERT_NE(sync_at, seen.end());
      EXPECT_EQ(count(sync_at, "start_write_back") + count(sync_at, "wait_and_drop"), 0);
      EXPECT_EQ(dir.get("out.txt"), native_lines(six_points_text));
    }
    EXPECT_FALSE(has_temporary_file(dir));
  }
}

// The writer waits for a write-back beside it that falls behind: at no
// write does the writing lie more than the write-back's lag limit ahead of
// the stretches dropped, however the threads run.
TEST(FileLayerOrder, TheWriterWaitsForAWriteBackBesideThatFallsBehind) {
  const scratch_dir dir;
  constexpr int pieces = 400;
  const auto fill = [](const text_gather_sink& sink) {
    for (int i = 0; i < pieces; ++i) sink({&one_point, 1});
  };
  faulty_file_system files;
  std::uint64_t written = 0;
  std::uint64_t dropped = 0;
  std::uint64_t most_ahead = 0;
  // Called under the file system's lock, in the order of the calls.
  files.on_call([&](const std::string& call) {
    if (call == "write") {
      most_ahead = std::max(most_ahead, written - dropped);
      written += one_point.size();
    }
    if (call == "wait_and_drop") dropped += a_piece_a_stretch.stretch;
  });
  files.start_counting();
  result<file_written> r = refused("not run");
  {
    const platform::use_file_layer layer(
        {.files = &files, .sync = true, .write_back = a_piece_a_stretch});
    r = write_file(dir.file("out.txt"), fill, nullptr, true);
  }
  ASSERT_TRUE(r.ok()) << r.why();
  EXPECT_LE(most_ahead, platform::lag_limit(a_piece_a_stretch));
  EXPECT_EQ(dropped, (pieces - a_piece_a_stretch.ahead) * a_piece_a_stretch.stretch);
}

// A regular file whose folder refuses a new file is written in place, and
// the confirmation says so; written so, a write that fails or is cancelled
// half-way says what the file holds now, never that it was left as it was.
TEST(FileLayerInPlace, TellsWhatAFileWrittenInPlaceHolds) {
  const scratch_dir dir;
  const struct {
    const char* name;
    const char* failing;  // a call that fails once the folder refused, or null
    int error;
    bool cancel;  // the stop asked for at the first write
    const char* line;
  } cases[] = {
      {"written whole", nullptr, 0, false,
       "@sum.txt: 3 points written (the sum); written in place: the folder cannot be written"},
      {"a write fails", "write", ENOSPC, false,
       "@sum.txt: cannot be wholly written: No space left on device; it was cut short: it holds "
       "part of the new table"},
      {"its sync fails", "sync", EIO, false,
       "@sum.txt: cannot be wholly written: Input/output error; it was cut short: it holds part "
       "of the new table"},
      {"cancelled", nullptr, 0, true,
       "the sum cancelled: @sum.txt was cut short: it holds part of the new table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.put("a.txt", first_text);
    dir.put("b.txt", second_text);
    dir.put("sum.txt", old_text);
    faulty_file_system files;
    files.fail_every("create_in", EACCES);
    if (c.failing != nullptr) files.fail_every(c.failing, c.error);
    std::atomic<bool> stop{false};
    if (c.cancel) {
      files.on_call([&stop](const std::string& call) {
        if (call == "write") stop = true;
      });
    }
    files.start_counting();
    std::istringstream in("1 " + dir.file("a.txt") + " 2 " + dir.file("b.txt") + " 3 " +
                          dir.file("sum.txt") + "\n8\n");
    std::ostringstream out;
    std::ostringstream err;
    {
      const platform::use_file_layer layer({.files = &files, .sync = true});
      static_cast<void>(run_menu({.in = in,
                                  .out = out,
                                  .err = err,
                                  .clear_console = [] {},
                                  .ask_and_confirm = true,
                                  .stop = &stop}));
    }
    const std::vector<std::string> lines = lines_of(err.str());
    ASSERT_EQ(lines.size(), 3U) << err.str();
    EXPECT_EQ(lines[2], "tabfunc: " + in_folder(c.line, dir));
    EXPECT_FALSE(has_temporary_file(dir));
  }
}

// A replacement whose write-back, sync, close or rename fails is a failed
// write: the old file stays and the temporary file goes. A folder whose sync
// fails after the rename has the new file, and the write is refused all the
// same: it is not yet on the disk.
TEST(FileLayerReplace, AFailedSyncCloseOrRenameIsAFailedWrite) {
  const struct {
    const char* call;
    int error;
    const char* refusal;  // before the error's own words
    bool replaced;
  } cases[] = {
      {"wait_and_drop", EIO, "cannot be wholly written: ", false},
      {"sync", EIO, "cannot be wholly written: ", false},
      {"sync", ENOSPC, "cannot be wholly written: ", false},
      {"close", EIO, "cannot be wholly written: ", false},
      {"rename_in", EXDEV, "cannot be replaced: ", false},
      {"sync_folder", EIO, "is written, but its folder cannot be synced: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.error));
    const scratch_dir dir;
    dir.put("out.txt", old_text);
    faulty_file_system files;
    files.fail_every(c.call, c.error);
    result<file_written> r = refused("not run");
    {
      const platform::use_file_layer layer(
          {.files = &files, .sync = true, .write_back = a_piece_a_stretch});
      r = write_file(dir.file("out.txt"), six_points);
    }
    EXPECT_EQ(r.why(), c.refusal + std::string(std::strerror(c.error)));
    EXPECT_EQ(dir.get("out.txt"), c.replaced ? native_lines(six_points_text) : old_text);
    EXPECT_FALSE(has_temporary_file(dir));
  }
}

}  // namespace
