#include "program_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The three streams of a run.
struct stream_files {
  std::filesystem::path in, out, err;
};

// A run that has not ended after this long is taken to hang: it is ended and
// the test fails with that reason. Only a hang comes near it, however busy
// the machine: the longest run of the tests takes seconds at most.
constexpr std::chrono::minutes hang_limit{5};

std::runtime_error hung(const std::filesystem::path& program) {
  return std::runtime_error(program.string() + " did not end within " +
                            std::to_string(hang_limit.count()) + " minutes and was ended");
}

// Sets `name` to `value` among `entries`, each "NAME=value", in place of any
// entry of that name (names compare as `same_name` says).
template <class String, class Compare>
void set_variable(std::vector<String>& entries, const String& name, const String& value,
                  Compare same_name) {
  const String prefix = name + static_cast<typename String::value_type>('=');
  std::erase_if(entries, [&](const String& e) {
    return e.size() >= prefix.size() && same_name(e.substr(0, prefix.size()), prefix);
  });
  entries.push_back(prefix + value);
}

#ifdef _WIN32

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), size);
  return w;
}

class handle {
 public:
  explicit handle(HANDLE h) : h_(h) {}
  ~handle() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

// A file handle the started program inherits as one of its streams.
HANDLE inheritable(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The environment block of the run: the test's own variables with the
// options' set over them, each ending in a null character, and one more
// null character at the end.
std::wstring environment_block(const program_options& options) {
  std::vector<std::wstring> entries;
  wchar_t* const inherited = GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; *e != L'\0'; e += std::wcslen(e) + 1) entries.emplace_back(e);
  FreeEnvironmentStringsW(inherited);
  // Windows compares variable names without regard to case.
  const auto same_name = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  for (const auto& [name, value] : options.env) {
    set_variable(entries, widen(name), widen(value), same_name);
  }
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  return block + L'\0';
}

int start_and_wait(const std::filesystem::path& built, const std::filesystem::path& dir,
                   const stream_files& files, const program_options& options, long& /*max_rss_kb*/,
                   int& /*signal*/) {
  if (options.address_space != 0) {
    throw std::logic_error("an address-space limit needs setrlimit, which Windows has not");
  }
  if (!options.out_to.empty() || options.out_closed || options.file_size != 0 ||
      options.as_nobody || options.meanwhile) {
    throw std::logic_error("the run asks for what only POSIX has");
  }
  const handle in(inheritable(files.in, false));
  const handle out(inheritable(files.out, true));
  const handle err(inheritable(files.err, true));
  if (!in.valid() || !out.valid() || !err.valid()) {
    throw std::runtime_error("the stream files of the run cannot be opened");
  }
  // A POSIX-style name from the build, starting with "/", is taken on the drive
  // the test runs on.
  const std::filesystem::path program = std::filesystem::absolute(built);
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  // The tests' arguments hold no quotes or backslashes to escape.
  for (const std::string& arg : options.args) command_line += L" \"" + widen(arg) + L"\"";
  std::wstring environment = environment_block(options);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION started{};
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), dir.c_str(), &startup,
                     &started) == 0) {
    throw std::runtime_error(program.string() + " cannot be started: error " +
                             std::to_string(GetLastError()));
  }
  const handle process(started.hProcess);
  const handle thread(started.hThread);
  const DWORD waited = WaitForSingleObject(
      process.get(), static_cast<DWORD>(std::chrono::milliseconds(hang_limit).count()));
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    throw hung(program);
  }
  DWORD status = 0;
  if (waited != WAIT_OBJECT_0 || GetExitCodeProcess(process.get(), &status) == 0) {
    throw std::runtime_error("the run of " + program.string() + " cannot be waited for");
  }
  return static_cast<int>(status);
}

#else

// The steps at which the child can stop before it becomes the program.
enum class start_step { streams, folder, limits, become_nobody, execute };

constexpr const char* start_step_failed[] = {
    "its streams cannot be opened", "its folder cannot be entered", "a limit cannot be set",
    "it cannot become nobody", "it cannot be executed"};

// What the child reports when it stops: the step, and errno.
struct start_failure {
  int step = 0;
  int error = 0;
};

// Waits for the child `pid` to end, however long a busy machine makes it
// take, up to hang_limit; the status is what wait4 gives.
int wait_for(pid_t pid, rusage& usage, const std::filesystem::path& program) {
  const auto deadline = std::chrono::steady_clock::now() + hang_limit;
  auto pause = std::chrono::microseconds(100);
  int status = 0;
  for (;;) {
    const pid_t got = wait4(pid, &status, WNOHANG, &usage);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      throw hung(program);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

int start_and_wait(const std::filesystem::path& built, const std::filesystem::path& dir,
                   const stream_files& files, const program_options& options, long& max_rss_kb,
                   int& ended_by) {
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  for (const auto& [name, value] : options.env) {
    set_variable(entries, name, value, std::equal_to<>());
  }
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = built.string();
  std::vector<std::string> args = options.args;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string folder = dir.string();
  const std::string in = options.in_from.empty() ? files.in.string() : options.in_from;
  const program_options::interrupt_action interrupt = options.interrupt;
  const std::string out = options.out_to.empty() ? files.out.string() : options.out_to;
  const bool out_closed = options.out_closed;
  const std::string err = files.err.string();
  const rlim_t limit = options.address_space;
  const rlim_t file_size = options.file_size;
  const bool size_signal = options.size_signal;
  const bool as_nobody = options.as_nobody;
  // A run as nobody executes the file opened here, by root: nobody may be
  // unable to reach it by its path (through a folder of mode 0700, such as
  // root's home, a folder that mktemp -d makes, or a TMPDIR of that kind).
  const int program_fd = as_nobody ? open(program.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (as_nobody && program_fd < 0) {
    throw std::runtime_error(program + ": " + std::strerror(errno));
  }
  // The child tells why it could not start on this pipe, which exec closes:
  // so a status of the program is never mistaken for a failed start.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (program_fd >= 0) close(program_fd);
    throw std::runtime_error(std::string("pipe2: ") + std::strerror(error));
  }

  const pid_t pid = fork();
  if (pid == 0) {
    const auto fail = [&report](start_step step) {
      const start_failure f{static_cast<int>(step), errno};
      static_cast<void>(write(report[1], &f, sizeof f));
      _exit(126);
    };
    close(report[0]);
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0) {
      fail(start_step::streams);
    }
    if (chdir(folder.c_str()) != 0) fail(start_step::folder);
    if (interrupt != program_options::interrupt_action::inherited) {
      struct sigaction action {};
      action.sa_handler =
          interrupt == program_options::interrupt_action::ignored ? SIG_IGN : SIG_DFL;
      sigemptyset(&action.sa_mask);
      if (sigaction(SIGINT, &action, nullptr) != 0) fail(start_step::limits);
    }
    if (out_closed) close(1);
    if (limit != 0) {
      const rlimit as{limit, limit};
      if (setrlimit(RLIMIT_AS, &as) != 0) fail(start_step::limits);
    }
    if (file_size != 0) {
      // No core file either, when the limit's signal ends the run.
      const rlimit fsize{file_size, file_size};
      const rlimit no_core{0, 0};
      if (setrlimit(RLIMIT_FSIZE, &fsize) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
          signal(SIGXFSZ, size_signal ? SIG_DFL : SIG_IGN) == SIG_ERR) {
        fail(start_step::limits);
      }
    }
    if (as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0)) {
      fail(start_step::become_nobody);
    }
    if (program_fd >= 0) {
      fexecve(program_fd, argv.data(), envp.data());
    } else {
      execve(program.c_str(), argv.data(), envp.data());
    }
    fail(start_step::execute);
  }
  const int fork_error = errno;
  if (program_fd >= 0) close(program_fd);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(fork_error));
  }
  // Blocks until the child has become the program (end of file) or failed.
  start_failure failure;
  ssize_t got = 0;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    rusage ignored{};
    wait_for(pid, ignored, built);
    throw std::runtime_error(program + " cannot be started: " + start_step_failed[failure.step] +
                             ": " + std::strerror(failure.error));
  }
  if (options.meanwhile) options.meanwhile(pid);
  rusage usage{};
  const int status = wait_for(pid, usage, built);
  max_rss_kb = usage.ru_maxrss;
  ended_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy of the built program in `folder` that `nobody` may execute, whatever
// the umask left of the build's bits.
std::filesystem::path runnable_by_nobody(const std::filesystem::path& built,
                                         const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::path copy = folder / built.filename();
  fs::copy_file(built, copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

#endif

}  // namespace

program_run run_program(const std::filesystem::path& dir, const std::string& input,
                        const program_options& options) {
  const scratch_dir io;
  io.put("stdin.txt", input);
  std::filesystem::path program = TABFUNC_PROGRAM;
#ifndef _WIN32
  if (options.as_nobody) program = runnable_by_nobody(program, io.path());
#endif
  program_run r;
  r.status = start_and_wait(
      program, dir, {io.path() / "stdin.txt", io.path() / "stdout.txt", io.path() / "stderr.txt"},
      options, r.max_rss_kb, r.signal);
  r.out = io.get("stdout.txt");
  r.err = io.get("stderr.txt");
  return r;
}
