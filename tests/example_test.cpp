/*
 * Runs the program once on copies of the example inputs in a scratch directory, then compares its
 * status, output and three result files with exact text.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "menu_text.h"
#include "native_lines.h"
#include "program_runner.h"
#include "scratch_dir.h"

// The README's example run, as a newcomer types it inside examples/.
TEST(Example, RunsTheDialogueOfTheReadme) {
  scratch_dir dir;
  for (const char* name : {"first.txt", "second.txt", "dialogue.txt"}) {
    std::filesystem::copy_file(std::filesystem::path(TABFUNC_EXAMPLES) / name, dir.path() / name);
  }
  const program_run r = run_program(dir.path(), dir.get("dialogue.txt"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, native_lines(menus(6)));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.get("sum.txt"),
            native_lines("2 3.4\n3 2.4\n4 4.1\n5 3\n6 5.6\n7 4.9\n8 7.9\n9 7.6\n10 11\n"));
  // Halfway points are the means of their neighbours in sum.txt: at 2.5, (3.4 + 2.4) / 2 = 2.9.
  EXPECT_EQ(dir.get("interpolated.txt"),
            native_lines("2 3.4\n2.5 2.9\n3 2.4\n3.5 3.25\n4 4.1\n4.5 3.55\n5 3\n5.5 4.3\n6 5.6\n"
                         "6.5 5.25\n7 4.9\n7.5 6.4\n8 7.9\n8.5 7.75\n9 7.6\n9.5 9.3\n10 11\n"));
  // The least-squares line through sum.txt: slope 55.5 / 60 = 0.925, through the mean point (6,
  // 49.9 / 9 = 5.54444).
  EXPECT_EQ(
      dir.get("line.txt"),
      native_lines("2 1.84444\n3 2.76944\n4 3.69444\n5 4.61944\n6 5.54444\n7 6.46944\n8 7.39444\n"
                   "9 8.31944\n10 9.24444\n"));
}
