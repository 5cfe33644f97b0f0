/*
 * Runs the built program once on given input and hands back its exit status, both outputs and, on
 * POSIX, its peak memory and ending signal. run_program puts the input in a temporary folder of
 * its own, and start_and_wait, written once for Windows and once for POSIX, starts the program
 * with its streams on files and blocks until it ends. Only then are the output files read. Both
 * versions build the child's environment through set_variable, and the Windows one throws on
 * options it cannot carry out.
 */
#include "program_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <string>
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

// Sets `name` to `value` among `entries`, each "NAME=value", in place of any
// entry of that name (names compare as `same_name` says).
template <class String, class Compare>
void set_variable(std::vector<String>& entries, const String& name, const String& value,
                  Compare same_name) {
  // The '=' is part of the compared prefix, so setting PATH leaves an entry such as PATHEXT=...
  // alone.
  const String prefix = name + static_cast<typename String::value_type>('=');
  std::erase_if(entries, [&](const String& e) {
    return e.size() >= prefix.size() && same_name(e.substr(0, prefix.size()), prefix);
  });
  entries.push_back(prefix + value);
}

#ifdef _WIN32

// Turns UTF-8 into UTF-16 in two calls, the first only asking for the size. Empty input returns
// early because MultiByteToWideChar fails on a length of zero.
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), size);
  return w;
}

// Owns one Windows handle and closes it on destruction. Both INVALID_HANDLE_VALUE and null count
// as no handle, since CreateFileW reports failure with the first and other calls with the second.
// Copying is deleted because two owners would close the same handle twice.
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
  // The entries lie end to end, each with its null, and an empty one marks the end.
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

int start_and_wait(const std::filesystem::path& dir, const stream_files& files,
                   const program_options& options, long& /*max_rss_kb*/, int& /*signal*/) {
  // Options that need POSIX throw before any file is opened, so a test cannot pass with its
  // setting silently dropped.
  if (options.address_space != 0) {
    throw std::logic_error("an address-space limit needs setrlimit, which Windows has not");
  }
  if (!options.out_to.empty() || options.out_closed || options.file_size != 0 ||
      options.as_nobody || options.meanwhile || !options.program.empty()) {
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
  const std::filesystem::path program = std::filesystem::absolute(TABFUNC_PROGRAM);
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  // The tests' arguments hold no quotes or backslashes to escape.
  for (const std::string& arg : options.args) command_line += L" \"" + widen(arg) + L"\"";
  std::wstring environment = environment_block(options);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag CreateProcessW ignores the three stream handles below.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION started{};
  // TRUE lets the child inherit the stream handles. command_line must be a writable buffer, as
  // CreateProcessW may change it.
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), dir.c_str(), &startup,
                     &started) == 0) {
    throw std::runtime_error(program.string() + " cannot be started: error " +
                             std::to_string(GetLastError()));
  }
  const handle process(started.hProcess);
  const handle thread(started.hThread);
  DWORD status = 0;
  // The exit code is final only once the process has ended, hence the wait first.
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(process.get(), &status) == 0) {
    throw std::runtime_error("the run of " + program.string() + " cannot be waited for");
  }
  return static_cast<int>(status);
}

#else

int start_and_wait(const std::filesystem::path& dir, const stream_files& files,
                   const program_options& options, long& max_rss_kb, int& ended_by) {
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  for (const auto& [name, value] : options.env) {
    set_variable(entries, name, value, std::equal_to<>());
  }
  // These pointers, like those in argv, point into strings owned by this function, so neither
  // entries nor args may change before execve.
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = options.program.empty() ? TABFUNC_PROGRAM : options.program;
  std::vector<std::string> args = options.args;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string folder = dir.string();
  const std::string in = files.in.string();
  const std::string out = options.out_to.empty() ? files.out.string() : options.out_to;
  const bool out_closed = options.out_closed;
  const std::string err = files.err.string();
  const rlim_t limit = options.address_space;
  const rlim_t file_size = options.file_size;
  const bool size_signal = options.size_signal;
  const bool as_nobody = options.as_nobody;

  const pid_t pid = fork();
  if (pid == 0) {
    // The streams are opened before chdir, so a relative out_to is taken from the test's own
    // folder, and before the change of user, so they need only the parent's rights.
    const int in_fd = open(in.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    // This must follow the dup2 calls, which would otherwise put descriptor 1 back.
    if (out_closed) close(1);
    if (limit != 0) {
      const rlimit as{limit, limit};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
    }
    if (file_size != 0) {
      // No core file either, when the limit's signal ends the run.
      const rlimit fsize{file_size, file_size};
      const rlimit no_core{0, 0};
      // An ignored signal stays ignored across execve, so with size_signal false an oversized
      // write fails with EFBIG instead of killing the program.
      if (setrlimit(RLIMIT_FSIZE, &fsize) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
          signal(SIGXFSZ, size_signal ? SIG_DFL : SIG_IGN) == SIG_ERR) {
        _exit(126);
      }
    }
    // The groups and the group id must go first: after setuid the process has no right left to
    // change them.
    if (as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0)) {
      _exit(126);
    }
    // execve returns only on failure. _exit then leaves without running exit handlers or flushing
    // buffers copied from the parent.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  // The child has not been waited for yet, so its pid cannot have been reused while the callback
  // runs.
  if (options.meanwhile) options.meanwhile(pid);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  }
  max_rss_kb = usage.ru_maxrss;
  // A run killed by signal 9 gives ended_by 9 and status -1; a normal exit with 3 gives ended_by 0
  // and status 3.
  ended_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

program_run run_program(const std::filesystem::path& dir, const std::string& input,
                        const program_options& options) {
  // The stream files live apart from dir, so a test looking through dir does not meet them. The
  // folder is removed on return, after out and err have been read.
  const scratch_dir io;
  io.put("stdin.txt", input);
  program_run r;
  r.status = start_and_wait(
      dir, {io.path() / "stdin.txt", io.path() / "stdout.txt", io.path() / "stderr.txt"}, options,
      r.max_rss_kb, r.signal);
  r.out = io.get("stdout.txt");
  r.err = io.get("stderr.txt");
  return r;
}
