#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tabfunc {

/// One line on a terminal that shows how far a long computation has come:
/// "label: 37%", rewritten in place with a carriage return. It appears only
/// once the work has run for a moment and looks like taking more than about
/// a second in all, and it is blanked out when the work is done, so that
/// nothing of it stays on the screen. When `terminal` is false it writes
/// nothing at all, so that a piped run shows exactly what the program
/// prints.
class progress_line {
 public:
  using clock = std::chrono::steady_clock;

  progress_line(std::ostream& out, bool terminal, std::string label);

  /// `done` of `total` units are done. A call with done == 0 starts a new
  /// computation; one with done == total ends it.
  void update(std::uint64_t done, std::uint64_t total);

  /// Blanks the line out where it shows: the computation ended early.
  void end();

  /// As update, with the time given rather than read from the clock.
  void update_at(std::uint64_t done, std::uint64_t total, clock::time_point now);

 private:
  void erase();

  std::ostream& out_;
  bool terminal_;
  std::string label_;
  clock::time_point start_{};
  clock::time_point last_draw_{};
  bool running_ = false;
  bool shown_ = false;
  std::size_t width_ = 0;
};

}  // namespace tabfunc
