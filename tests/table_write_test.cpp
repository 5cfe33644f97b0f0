#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "func/table_file.h"
#include "native_lines.h"
#include "scratch_dir.h"
#include "test_util.h"

TEST(TableWrite, WritesOneLinePerPoint) {
  EXPECT_EQ(text_of(loaded({{0, 0.5}, {1, 2}})), "0 0.5\n1 2\n");
  EXPECT_EQ(text_of(loaded({{-1e7, 1234567}, {1e-5, -0.0}})), "-1e+007 1.23457e+006\n1e-005 -0\n");
  EXPECT_EQ(format_table(loaded({{1e7, 2.5e6}}), platform::number_format{2}), "1e+07 2.5e+06\n");
}

TEST(TableWrite, EmptyTableGivesAnEmptyFile) {
  scratch_dir dir;
  dir.put("old.txt", "something");
  ASSERT_EQ(func().output(dir.file("old.txt"), {}), std::nullopt);
  EXPECT_EQ(dir.get("old.txt"), "");
}

TEST(TableWrite, ReplacesAnExistingFile) {
  scratch_dir dir;
  dir.put("out.txt", "a much longer text than the table\n");
  ASSERT_EQ(loaded({{1, 2}}).output(dir.file("out.txt"), {}), std::nullopt);
  EXPECT_EQ(dir.get("out.txt"), native_lines("1 2\n"));
}

TEST(TableWrite, FileHoldsTheWholeTextOfALargeTable) {
  // Several pieces of the writer's buffer, the last one partly filled.
  std::vector<point> pts;
  for (int i = 0; i < 150'000; ++i) pts.push_back({i * 0.37, -1e-7 * i});
  const func t = loaded(std::move(pts));
  scratch_dir dir;
  ASSERT_EQ(t.output(dir.file("big.txt"), {}), std::nullopt);
  const std::string text = text_of(t);
  ASSERT_GT(text.size(), std::size_t{2} << 20);
  // The file is in text mode; the formatted text ends its lines with "\n".
  const std::string file = dir.get("big.txt");
  ASSERT_EQ(file.size(), native_lines(text).size());
  EXPECT_TRUE(file == native_lines(text));
}

TEST(TableWrite, ReportsWhatItCannotWrite) {
  scratch_dir dir;
  const func t = loaded({{1, 2}});
  const auto missing = t.output(dir.file("no/such/folder.txt"), {});
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, "cannot be created: No such file or directory");

  const auto folder = t.output(dir.path().string(), {});
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, "is a folder");
}

TEST(TableWrite, ReportsAFullDevice) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full, a device that is always full, which Windows has not";
#endif
  const func t = loaded({{1, 2}});
  const auto full = t.output("/dev/full", {});
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, "cannot be wholly written: No space left on device");
}

TEST(TableWrite, WrittenTableReadsBackToSixDigits) {
  const func t = loaded({{0, 1.0 / 3}, {1, -2.5e-7}, {2, 123456789}, {3, 0}});
  const std::string text = text_of(t);
  const outcome back = parse_table("4\n" + text);
  ASSERT_TRUE(back.table) << back.note;
  EXPECT_EQ(text_of(*back.table), text);
  EXPECT_EQ(back.table->get_a(), 0);
  EXPECT_EQ(back.table->get_b(), 3);
}
