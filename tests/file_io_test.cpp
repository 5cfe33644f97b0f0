#include "table/file_io.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "test_util.h"

using namespace tabfunc;

class FileRead : public testing::Test {
 protected:
  scratch_dir dir;
  const func before = loaded({{1, 10}, {2, 20}});
  func t = before;
};

TEST_F(FileRead, TakesNamesOfAnyLength) {
  const std::string name(200, 'n');
  dir.put(name, "1 3 4");
  ASSERT_TRUE(succeeded(t.input(dir.file(name))));
  EXPECT_EQ(t.get_a(), 3);
}

#if defined(__linux__)
// A file that opens but cannot be read: the reason is the read error.
TEST_F(FileRead, RefusesAFileThatCannotBeRead) {
  // Offset 0 of a process's memory is never mapped.
  EXPECT_EQ(t.input("/proc/self/mem").why(), "cannot be read: Input/output error");
  EXPECT_EQ(t, before);
}
#endif

#ifndef _WIN32
namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> signals_seen{0};
extern "C" void on_test_signal(int) {
  interrupted = true;
  ++signals_seen;
}

// Sends SIGUSR1 to `reader`, whose handler has no SA_RESTART, every
// millisecond until `done`: an open or read of a FIFO that waits then
// returns EINTR, whenever it starts to wait.
class interrupter {
 public:
  explicit interrupter(pthread_t reader) : reader_(reader) {
    struct sigaction sa {};
    sa.sa_handler = on_test_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old_);
    // A writer whose reader gave up gets EPIPE rather than the signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    thread_ = std::thread([this] {
      while (!done_) {
        pthread_kill(reader_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~interrupter() {
    done_ = true;
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
  }
  interrupter(const interrupter&) = delete;
  interrupter& operator=(const interrupter&) = delete;

 private:
  pthread_t reader_;
  struct sigaction old_ {};
  struct sigaction old_pipe_ {};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// A FIFO (a shell's process substitution) is read as any file, also when
// signals interrupt the wait for its writer and its reads.
TEST_F(FileRead, ReadsAFifoThroughInterruptions) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signals_seen = 0;
  std::atomic<bool> returned{false};
  {
    std::thread writer;
    const interrupter signals(pthread_self());
    writer = std::thread([&] {
      // Open only once the reader has had some signals, most likely while
      // it waits; without blocking, so that a reader that gave up leaves no
      // writer waiting for it.
      while (signals_seen < 10 && !returned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      int fd = -1;
      while (fd < 0 && !returned) fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return;
      const std::string_view first = "2\n";
      const std::string_view rest = "5 1\n6 2\n";
      static_cast<void>(write(fd, first.data(), first.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      static_cast<void>(write(fd, rest.data(), rest.size()));
      close(fd);
    });
    const result<void> r = t.input(fifo);
    returned = true;
    EXPECT_TRUE(succeeded(r));
    writer.join();
  }
  EXPECT_EQ(t, func(5, 6, 1, {{5, 1}, {6, 2}}));
}

// With the stop set by the signal's handler, the interrupted wait for a
// FIFO's writer is refused as cancelled.
TEST_F(FileRead, AStopEndsTheWaitForAFifo) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  interrupted = false;
  std::atomic<bool> returned{false};
  // Should the stop be missed, a writer comes after a long while, so that
  // the test fails rather than hangs.
  std::thread rescuer([&] {
    for (int i = 0; i < 60000 && !returned; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int fd = -1;
    while (fd < 0 && !returned) fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  result<void> r;
  {
    const interrupter signals(pthread_self());
    r = t.input(fifo, &interrupted);
    returned = true;
  }
  rescuer.join();
  EXPECT_EQ(r.why(), cancelled_reason);
  EXPECT_TRUE(r.cancelled());
  EXPECT_EQ(t, before);
}
#endif

TEST(FileWrite, ReportsWhatItCannotWrite) {
  scratch_dir dir;
  const func t = loaded({{1, 2}});
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {dir.file("no/such/folder.txt"), "cannot be created: No such file or directory"},
      {dir.path().string(), "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.output(c.name, {}).why(), c.why);
  }
}

TEST(FileWrite, ReportsAFullDevice) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full, a device that is always full, which Windows has not";
#endif
  EXPECT_EQ(loaded({{1, 2}}).output("/dev/full", {}).why(),
            "cannot be wholly written: No space left on device");
}

// A stop asked for while the pieces are written leaves the file as it was
// and no temporary file behind.
TEST(FileWrite, AStopWhileThePiecesAreWrittenLeavesTheFileAsItWas) {
  scratch_dir dir;
  dir.put("out.txt", "old\n");
  std::atomic<bool> stop{false};
  const auto r = write_file(
      dir.file("out.txt"),
      [&](const text_gather_sink& sink) {
        const std::string_view pieces[] = {"1 2\n", "3 4\n"};
        sink({pieces, 1});
        stop = true;
        sink({pieces + 1, 1});
      },
      &stop);
  EXPECT_EQ(r.why(), cancelled_reason);
  EXPECT_TRUE(r.cancelled());
  EXPECT_EQ(dir.get("out.txt"), "old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
