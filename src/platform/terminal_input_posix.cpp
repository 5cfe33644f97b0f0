#include "platform/terminal_input_posix.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/interrupt.h"

namespace tabfunc::platform {

std::optional<std::size_t> read_standard_input(char* buffer, std::size_t size, bool interruptible) {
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
