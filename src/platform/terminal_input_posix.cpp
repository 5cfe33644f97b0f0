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

void write_line_end() {
  // Lost where standard error cannot be written: nothing to tell then.
  static_cast<void>(write(STDERR_FILENO, "\n", 1));
}

}  // namespace

std::optional<std::size_t> read_standard_input(char* buffer, std::size_t size) {
  if (!wait_for_input_or_interrupt()) return std::nullopt;
  for (;;) {
    const ssize_t r = read(STDIN_FILENO, buffer, size);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) return 0;
    if (interrupt_flag().load()) return std::nullopt;
  }
}

std::size_t standard_input_waiting() {
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

void ctrl_c_at_terminal::interrupted(bool name_due, bool line_empty) {
  interrupt_taken();
  if (!name_due && line_empty && after_menu_ctrl_c_) end_by_interrupt();
  after_menu_ctrl_c_ = !name_due;
}

namespace {

class plain_terminal_input final : public terminal_input {
 public:
  explicit plain_terminal_input(bool err_terminal) : err_terminal_(err_terminal) {}

  void expect_file_name(bool name) override { name_due_ = name; }

  void prompt(const std::string& text) override {
    static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
  }

  bool take_interrupt() override { return std::exchange(interrupted_, false); }

  std::optional<std::string> take_note() override { return std::nullopt; }

 protected:
  int_type underflow() override {
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    // Both ends of input last: the end until the run ends, the one of
    // Ctrl-C until take_interrupt sees it.
    if (ended_ || interrupted_) return traits_type::eof();
    const std::optional<std::size_t> got = read_standard_input(buffer_.data(), buffer_.size());
    if (!got) {
      interrupted_ = true;
      // The terminal's echo of Ctrl-C ends no line. Its line discipline
      // has dropped what was typed, which cannot be told from nothing.
      if (err_terminal_) write_line_end();
      ctrl_c_.interrupted(name_due_, true);
      return traits_type::eof();
    }
    if (*got == 0) {
      ended_ = true;
      if (err_terminal_) write_line_end();
      return traits_type::eof();
    }
    ctrl_c_.line_read();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + *got);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override {
    if (ended_ || interrupted_) return -1;
    return static_cast<std::streamsize>(standard_input_waiting());
  }

 private:
  std::array<char, 4096> buffer_{};
  ctrl_c_at_terminal ctrl_c_;
  bool err_terminal_;
  bool name_due_ = false;
  bool interrupted_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<terminal_input> open_plain_terminal_input(bool err_terminal) {
  return std::make_unique<plain_terminal_input>(err_terminal);
}

}  // namespace tabfunc::platform
