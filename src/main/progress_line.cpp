#include "main/progress_line.h"

#include <cstdio>
#include <string>
#include <utility>

namespace tabfunc {

namespace {

// Shown once the work has run this long and the whole looks like at least
// a second; redrawn at most this often.
constexpr std::chrono::milliseconds show_after{300};
constexpr std::chrono::milliseconds show_if_total{1000};
constexpr std::chrono::milliseconds redraw_every{100};

}  // namespace

progress_line::progress_line(std::ostream& out, bool terminal, std::string label)
    : out_(out), terminal_(terminal), label_(std::move(label)) {}

void progress_line::update(std::uint64_t done, std::uint64_t total) {
  update_at(done, total, clock::now());
}

void progress_line::update_at(std::uint64_t done, std::uint64_t total, clock::time_point now) {
  if (!terminal_) return;
  if (done == 0 || !running_) {
    if (shown_) erase();
    start_ = now;
    running_ = true;
  }
  if (done >= total) {
    if (shown_) erase();
    running_ = false;
    return;
  }
  const auto elapsed = now - start_;
  if (!shown_) {
    // The whole, at the pace so far: elapsed * total / done.
    const bool long_enough =
        elapsed >= show_after &&
        (done == 0 || std::chrono::duration<double>(elapsed).count() * static_cast<double>(total) /
                              static_cast<double>(done) >=
                          std::chrono::duration<double>(show_if_total).count());
    if (!long_enough) return;
  } else if (now - last_draw_ < redraw_every) {
    return;
  }
  char text[32];
  const int percent =
      static_cast<int>(static_cast<double>(done) * 100 / static_cast<double>(total));
  std::snprintf(text, sizeof text, ": %d%%", percent);
  const std::string line = label_ + text;
  // A carriage return goes back to the start of the line; blanks cover a
  // longer line drawn before.
  out_ << '\r' << line;
  if (line.size() < width_) out_ << std::string(width_ - line.size(), ' ');
  out_ << std::flush;
  if (line.size() > width_) width_ = line.size();
  shown_ = true;
  last_draw_ = now;
}

void progress_line::end() {
  if (shown_) erase();
  running_ = false;
}

void progress_line::erase() {
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  shown_ = false;
  width_ = 0;
}

}  // namespace tabfunc
