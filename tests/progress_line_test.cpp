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
  std::chrono::milliseconds at;
};

std::string shown(bool terminal, const std::vector<call>& calls) {
  std::ostringstream out;
  progress_line line(out, terminal, "fit");
  const progress_line::clock::time_point start{};
  for (const call& c : calls) line.update_at(c.done, 100, start + c.at);
  return out.str();
}

}  // namespace

TEST(ProgressLine, ShowsLongWorkInPlaceAndBlanksItAtTheEnd) {
  const struct {
    const char* name;
    bool terminal;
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

}  // namespace tabfunc
