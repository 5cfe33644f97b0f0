#include "platform/terminal_input_posix.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/interrupt.h"

namespace tabfunc::platform {

namespace {

// Waits until standard input has something to read, or Ctrl-C came. The
// interrupt is blocked while the flag is looked at and let in only inside
// pselect, which unblocks it atomically: a Ctrl-C that comes just before
// the wait is seen by the next look, never lost until a second one. False
// where Ctrl-C came; true otherwise, also where the wait itself fails (the
// read then says why).
bool wait_for_input_or_interrupt() {
  sigset_t interrupt{};
  sigset_t before{};
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &interrupt, &before) != 0) return true;
  bool input = true;
  for (;;) {
    if (interrupt_flag().load()) {
      input = false;
      break;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    const int r = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, nullptr, &before);
    if (r >= 0 || errno != EINTR) break;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return input;
}

}  // namespace

std::optional<std::size_t> read_standard_input(char* buffer, std::size_t size, bool interruptible) {
  if (interruptible && !wait_for_input_or_interrupt()) return std::nullopt;
  std::optional<std::size_t> got;
  for (;;) {
    const ssize_t r = read(STDIN_FILENO, buffer, size);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      break;
    }
    if (errno != EINTR) {
      got = 0;
      break;
    }
    if (interruptible && interrupt_flag().load()) break;
  }
  return got;
}

std::size_t standard_input_waiting() {
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

namespace {

class plain_terminal_input final : public terminal_input {
 public:
  void expect_file_name(bool name) override { name_due_ = name; }

  void prompt(const std::string& text) override {
    // Lost where standard error cannot be written: nothing to tell then.
    static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
  }

  bool take_interrupt() override { return std::exchange(interrupted_, false); }

  std::optional<std::string> take_note() override { return std::nullopt; }

 protected:
  int_type underflow() override {
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    // The interrupt's handler is installed without SA_RESTART, so read()
    // gives up with EINTR as Ctrl-C comes; at the menu Ctrl-C keeps its own
    // action and ends the program.
    if (name_due_) begin_interruptible();
    const std::optional<std::size_t> got =
        read_standard_input(buffer_.data(), buffer_.size(), name_due_);
    if (name_due_) end_interruptible();
    if (!got) {
      interrupted_ = true;
      // The terminal's echo of Ctrl-C ends no line.
      static_cast<void>(write(STDERR_FILENO, "\n", 1));
      return traits_type::eof();
    }
    if (*got == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + *got);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override {
    return static_cast<std::streamsize>(standard_input_waiting());
  }

 private:
  std::array<char, 4096> buffer_{};
  bool name_due_ = false;
  bool interrupted_ = false;
};

}  // namespace

std::unique_ptr<terminal_input> open_plain_terminal_input() {
  return std::make_unique<plain_terminal_input>();
}

}  // namespace tabfunc::platform
