// A result that the menu writes, loaded back by the menu, is the table the
// file holds: read as one point a line, whatever its line ends.

#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "func/func.h"
#include "main/menu.h"
#include "native_lines.h"
#include "scratch_dir.h"
#include "table/table_read.h"
#include "test_util.h"

using namespace tabfunc;

namespace {

// `text` with every line end, "\r\n" or "\n", as `line_end`.
std::string with_line_ends(std::string_view text, std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      out += line_end;
    } else {
      out += text[i];
    }
  }
  return out;
}

class RoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    dir.put("a.txt", "5\n1 0.5\n2 -1.25\n3 3.75\n4 40.125\n5 1e-7\n");
    dir.put("b.txt", "6\n3 1.5\n4 2\n5 -3\n6 4e5\n7 5\n8 6\n");
  }

  // Runs the menu on `input`, each "@" the scratch folder's path and "/".
  int run(std::string input) {
    const std::string prefix = dir.path().string() + "/";
    for (std::size_t pos; (pos = input.find('@')) != std::string::npos;) {
      input.replace(pos, 1, prefix);
    }
    std::istringstream in(input);
    std::ostringstream out;
    err.str("");
    return run_menu({.in = in, .out = out, .err = err, .clear_console = [] {}});
  }

  scratch_dir dir;
  std::ostringstream err;
};

}  // namespace

TEST_F(RoundTrip, EveryResultLoadsBackAsTheTableItsFileHolds) {
  const struct {
    const char* name;
    const char* choices;  // after both tables are loaded
  } kinds[] = {
      {"sum", "3 @r.txt"},           {"difference", "4 @r.txt"},
      {"product", "5 @r.txt"},       {"interpolation", "3 @s.txt 6 @r.txt"},
      {"line", "3 @s.txt 7 @r.txt"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_EQ(run(std::string("1 @a.txt 2 @b.txt ") + kind.choices + " 8"), 0) << err.str();
    const std::string written = dir.get("r.txt");
    ASSERT_FALSE(written.empty());
    // What the file holds, as the read layout reads it with a count in
    // front.
    const std::string lines = with_line_ends(written, "\n");
    const auto points = std::count(lines.begin(), lines.end(), '\n');
    const result<table_text> counted = read_table(std::to_string(points) + "\n" + lines);
    ASSERT_TRUE(counted.ok()) << counted.why();
    const func expected = func::loaded(counted->points);
    const result<func> twice = expected + expected;
    ASSERT_TRUE(twice.ok());
    for (const std::string_view line_end : {"\n", "\r\n"}) {
      SCOPED_TRACE(line_end.size() == 1 ? "LF" : "CR LF");
      dir.put("back.txt", with_line_ends(written, line_end));
      func back;
      text_facts facts;
      ASSERT_TRUE(back.input(dir.file("back.txt"), nullptr, 0, &facts).ok());
      EXPECT_TRUE(same_bits(back, expected));
      EXPECT_TRUE(facts.one_point_a_line);
      EXPECT_EQ(facts.words_after, 0U);
      // Loaded back by the menu as both tables, their sum is the table's
      // with itself.
      ASSERT_EQ(run("1 @back.txt 2 @back.txt 3 @check.txt 8"), 0) << err.str();
      // The message quotes the name as typed, the folder joined by "/"
      // ("@"), which on Windows dir.file() joins by a backslash.
      EXPECT_NE(err.str().find("back.txt: read as a file tabfunc writes: one point a line"),
                std::string::npos)
          << err.str();
      EXPECT_EQ(dir.get("check.txt"), native_lines(text_of(*twice)));
    }
  }
}
