/*
 * Feeds a progress_line made-up times and compares, byte for byte, what it writes to a string
 * stream. Both tests run a table of cases through one helper, which plays a list of calls on a
 * fresh line, so no case depends on another or on the real clock.
 */
#include "main/progress_line.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tabfunc {

namespace {

using namespace std::chrono_literals;

struct call {
  std::uint64_t done;
  // Counted from the start of the case, not from the call before.
  std::chrono::milliseconds at;
};

// The calls of one list share one progress_line, so what it last drew and when carries over from
// call to call.
std::string shown(bool terminal, const std::vector<call>& calls, std::uint64_t total = 100) {
  std::ostringstream out;
  progress_line line(out, terminal, "fit");
  const progress_line::clock::time_point start{};
  for (const call& c : calls) line.update_at(c.done, total, start + c.at);
  // Copied while `line` still lives, so the blanking a case expects must come from its calls, not
  // from the destructor.
  return out.str();
}

}  // namespace

TEST(ProgressLine, ShowsLongWorkInPlaceAndBlanksItAtTheEnd) {
  const struct {
    const char* name;
    bool terminal;
    // With 40 of 100 drawn, "fit: 40%" is 8 wide, so the call that reaches the total must write 8
    // spaces between two "\r".
    std::vector<call> calls;
    const char* expected;
  } cases[] = {
      {"work of half a second shows nothing",
       true,
       {{0, 0ms}, {50, 250ms}, {90, 450ms}, {100, 500ms}},
       ""},
      {"work of about three seconds",
       true,
       {{0, 0ms}, {5, 200ms}, {10, 300ms}, {12, 350ms}, {40, 1200ms}, {100, 3000ms}},
       "\rfit: 10%\rfit: 40%\r        \r"},
      {"shown once, blanked to its width",
       true,
       {{0, 0ms}, {5, 400ms}, {100, 1000ms}},
       "\rfit: 5%\r       \r"},
      {"a shorter line after a longer one",
       true,
       {{0, 0ms}, {99, 9900ms}, {100, 10000ms}, {0, 20000ms}, {5, 20400ms}, {100, 21000ms}},
       "\rfit: 99%\r        \r\rfit: 5%\r       \r"},
      {"not a terminal: nothing at all", false, {{0, 0ms}, {10, 300ms}, {100, 3000ms}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.terminal, c.calls), c.expected);
  }
}

// Each edge on both sides: shown after 300 ms only where the whole looks
// like a second or more, redrawn 100 ms after the last drawing, and the
// percentage truncated, never rounded up (199 of 200 is 99 %, not 100 %).
TEST(ProgressLine, ShowsAndRedrawsAtEachEdgeAndTruncatesThePercentage) {
  const struct {
    const char* name;
    std::uint64_t total;
    // The whole is judged as time * total / done: 31 of 100 at 300 ms gives about 968 ms, 30 of
    // 100 gives 1000 ms.
    std::vector<call> calls;
    const char* expected;
  } cases[] = {
      {"299 ms is too soon", 100, {{0, 0ms}, {10, 299ms}}, ""},
      {"300 ms is not", 100, {{0, 0ms}, {10, 300ms}}, "\rfit: 10%"},
      {"a whole of 968 ms at 300 ms shows nothing", 100, {{0, 0ms}, {31, 300ms}}, ""},
      {"a whole of 1000 ms shows", 100, {{0, 0ms}, {30, 300ms}}, "\rfit: 30%"},
      {"redrawn not at 99 ms", 100, {{0, 0ms}, {10, 300ms}, {20, 399ms}}, "\rfit: 10%"},
      {"but at 100 ms", 100, {{0, 0ms}, {10, 300ms}, {20, 400ms}}, "\rfit: 10%\rfit: 20%"},
      {"2 of 3 is 66 %", 3, {{0, 0ms}, {1, 400ms}, {2, 500ms}}, "\rfit: 33%\rfit: 66%"},
      {"199 of 200 is 99 %", 200, {{0, 0ms}, {1, 300ms}, {199, 400ms}}, "\rfit: 0%\rfit: 99%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(true, c.calls, c.total), c.expected);
  }
}

}  // namespace tabfunc
