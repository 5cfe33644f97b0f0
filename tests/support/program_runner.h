#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TABFUNC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABFUNC_ASAN 1
#endif
#endif

/// Whether a run can be held to an address-space limit and its peak resident
/// memory measured: on POSIX only (setrlimit, wait4), and only without the
/// address sanitizer, which reserves terabytes of address space.
#if defined(_WIN32) || defined(TABFUNC_ASAN)
inline constexpr bool memory_is_measurable = false;
#else
inline constexpr bool memory_is_measurable = true;
#endif

/// How the built program is run.
struct program_options {
  /// Environment variables set for this run only, beside the inherited ones.
  std::vector<std::pair<std::string, std::string>> env;
  /// A limit on the program's address space in bytes; 0 for none. Only where
  /// memory_is_measurable.
  std::uint64_t address_space = 0;
  /// The arguments after the program's name.
  std::vector<std::string> args;
  /// Where standard output goes instead of being captured (such as
  /// "/dev/full"); empty to capture it. POSIX only.
  std::string out_to;
  /// Whether standard output is closed instead. POSIX only.
  bool out_closed = false;
  /// A limit on the size of the files the program writes, in bytes; 0 for
  /// none. At the limit SIGXFSZ ends the run when `size_signal`, and is
  /// ignored otherwise (the write then fails). POSIX only.
  std::uint64_t file_size = 0;
  bool size_signal = false;
  /// Run as the user and group `nobody` (65534), so that permission bits
  /// apply; only root can. POSIX only.
  bool as_nobody = false;
  /// Called with the program's process ID while it runs, before the runner
  /// waits for it. POSIX only.
  std::function<void(int)> meanwhile;
  /// Where standard input comes from instead of the dialogue given (such as
  /// a FIFO that the test writes); empty for the dialogue. POSIX only.
  std::string in_from;
  /// The action of SIGINT that the program starts with: the test's own, the
  /// default one (as a command of an interactive shell) or ignored (as a
  /// non-interactive shell's `&` jobs and nohup leave it). POSIX only.
  enum class interrupt_action { inherited, by_default, ignored };
  interrupt_action interrupt = interrupt_action::inherited;
};

/// The user and group ID of `nobody`, whom options.as_nobody runs as.
inline constexpr int nobody_id = 65534;

/// What a run of the built program gave.
struct program_run {
  int status = -1;      ///< the exit status; -1 after a signal
  int signal = 0;       ///< the signal that ended the run, or 0
  std::string out;      ///< standard output, byte for byte (text mode: CRLF on Windows)
  std::string err;      ///< standard error, byte for byte
  long max_rss_kb = 0;  ///< peak resident memory in KiB, where memory_is_measurable
};

/// Runs the built program (tabfunc) with `dir` as its working folder and
/// `input` on its standard input, and waits for it to end. No shell is
/// involved: posix fork and exec, or CreateProcess on Windows. Its three
/// streams are files in a folder of their own, so `dir` holds only what the
/// program made of it. Throws std::runtime_error when it cannot be started.
program_run run_program(const std::filesystem::path& dir, const std::string& input,
                        const program_options& options = {});
