#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "menu_text.h"
#include "scratch_dir.h"

namespace {

// Runs the built program in `dir` with `input` on its standard input and
// `env` in front of it; returns its exit status.
int run_program(const scratch_dir& dir, const std::string& input, const std::string& env = "") {
  dir.put("stdin.txt", input);
  const std::string command = "cd '" + dir.path().string() + "' && " + env + " '" +
                              TABFUNC_PROGRAM + "' < stdin.txt > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Program, RunsAWholeDialogueWithRelativeNames) {
  scratch_dir dir;
  dir.put("a.txt", "3\n0 1\r\n1 2\r\n2 4\r\n");
  dir.put("b.txt", "4 0 1e6 1 2e6 2 3e6 3 4e6");
  EXPECT_EQ(run_program(dir, "1 a.txt\n2 b.txt\n3 sum.txt\n5 prod.txt\n6 inter.txt\n8"), 0);
  EXPECT_EQ(dir.get("stdout.txt"), menus(6));
  EXPECT_EQ(dir.get("stderr.txt"), "");
  EXPECT_EQ(dir.get("sum.txt"), "0 1e+006\n1 2e+006\n2 3e+006\n");
  EXPECT_EQ(dir.get("prod.txt"), "0 1e+006\n1 4e+006\n2 1.2e+007\n");
  EXPECT_EQ(dir.get("inter.txt"), "0 1e+006\n0.5 1.5e+006\n1 2e+006\n1.5 2.5e+006\n2 3e+006\n");
}

TEST(Program, HonoursTheExponentDigitsSetting) {
  scratch_dir dir;
  dir.put("a.txt", "1 0 1e7");
  EXPECT_EQ(run_program(dir, "1 a.txt 2 a.txt 3 sum.txt 8", "PRINTF_EXPONENT_DIGITS=2"), 0);
  EXPECT_EQ(dir.get("sum.txt"), "0 2e+07\n");
}

TEST(Program, ReportsRefusalsOnStandardErrorOnly) {
  scratch_dir dir;
  EXPECT_EQ(run_program(dir, "1 missing.txt 3 sum.txt"), 0);
  EXPECT_EQ(dir.get("stdout.txt"), menus(3));
  EXPECT_EQ(
      dir.get("stderr.txt"),
      "tabfunc: missing.txt: cannot be opened: No such file or directory; the first table "
      "is unchanged\n"
      "tabfunc: sum not computed: the first table is not loaded yet; sum.txt is left as it was\n");
  EXPECT_FALSE(dir.has("sum.txt"));
}
