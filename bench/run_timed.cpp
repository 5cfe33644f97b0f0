// Runs one command once and prints its wall time in seconds and its peak
// resident memory in KiB: run_timed [--refused] INPUT -- COMMAND ARGS...
// The command must exit with 0; with --refused, a dialogue that is meant to
// be refused, 1 is taken as well (what a piped run that had a request
// refused exits with).
// The command reads INPUT on its standard input; its standard output goes to
// /dev/null (the menu is not what is measured), its errors pass through.
// The clock starts just before fork and stops when wait4 returns, so the
// figure is the whole process: start-up, work, exit and freeing of memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool refused = argc > 1 && std::strcmp(argv[1], "--refused") == 0;
  if (refused) {
    --argc;
    ++argv;
  }
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: run_timed [--refused] INPUT -- COMMAND ARGS...\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  const int null_out = open("/dev/null", O_WRONLY);
  if (in < 0 || null_out < 0) {
    std::perror("run_timed: open");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("run_timed: fork");
    return 2;
  }
  if (pid == 0) {
    dup2(in, 0);
    dup2(null_out, 1);
    execvp(argv[3], argv + 3);
    std::perror("run_timed: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("run_timed: wait4");
    return 2;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld\n", elapsed.count(), usage.ru_maxrss);
  const bool expected =
      WIFEXITED(status) && (WEXITSTATUS(status) == 0 || (refused && WEXITSTATUS(status) == 1));
  if (!expected) {
    std::fprintf(stderr, "run_timed: %s did not exit with 0\n", argv[3]);
    return 1;
  }
  return 0;
}
