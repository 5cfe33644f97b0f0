#include "func/notes.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/note_words.h"

namespace tabfunc {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

table_points at(const std::vector<double>& xs) {
  table_points pts;
  pts.reserve(xs.size());
  for (const double x : xs) pts.push_back({x, 1});
  return pts;
}

// The notes on `t` loaded, and written in the format `fmt`, as the menu
// words them.
std::vector<std::string> load_notes(const func& t, tabfunc::number_format fmt) {
  return load_note_lines(look_at_loaded(t), fmt);
}
std::vector<std::string> write_notes(const func& t, tabfunc::number_format fmt) {
  return write_note_lines(look_at_written(t, fmt), fmt);
}

}  // namespace

TEST(Notes, AtALoadSayWhereTheFileIsOffTheTablesGrid) {
  const std::string off = "results use the table's grid of step 0.666667, not the file's abscissae";
  const struct {
    const char* name;
    std::vector<double> xs;
    std::string note;  // empty: none
  } cases[] = {
      {"thirds", {0, 0.5, 1}, off},
      {"off at the last point only",
       {0, 1, 2, 3.5},
       "results use the table's grid of step 1.125, not the file's abscissae"},
      {"whole numbers at step 1", {0, 1, 2}, ""},
      {"far from zero at step 1", {1700000000, 1700000001, 1700000002}, ""},
      {"one point", {5}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> notes =
        load_notes(func::loaded(at(c.xs)), tabfunc::number_format{});
    EXPECT_EQ(notes,
              c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
  }
}

TEST(Notes, AtAWriteCountValuesNotFiniteAndFindAbscissaeWrittenAlike) {
  const struct {
    const char* name;
    table_points pts;
    std::vector<std::string> notes;
  } cases[] = {
      {"all finite", {{0, 1}, {1, 2}}, {}},
      // The same abscissa twice is written alike, but it is no pair of
      // different abscissae.
      {"a repeated abscissa", {{0.5, 1}, {0.5, 2}, {1, 3}}, {}},
      {"one infinite ordinate",
       {{0, inf}, {1, 2}},
       {"1 value written is not finite: choice 1 cannot load the file back"}},
      {"abscissae and ordinates alike",
       {{nan, -inf}, {inf, 1}, {2, nan}},
       {"4 values written are not finite: choice 1 cannot load the file back"}},
      {"1700000000 + i",
       {{1700000000, 0}, {1700000001, 0}},
       {"six significant digits write different abscissae alike, first as 1.7e+009: the file "
        "cannot tell them apart"}},
      // Within one unit of the sixth digit, yet written apart, and across a
      // power of ten written alike.
      {"written apart", {{1, 0}, {1.00001, 0}, {100000, 0}, {100000.9, 0}}, {}},
      {"across a power of ten",
       {{999999.6, 0}, {1000000.4, 0}},
       {"six significant digits write different abscissae alike, first as 1e+006: the file cannot "
        "tell them apart"}},
      {"small numbers",
       {{1e-300, 0}, {1.000001e-300, 0}},
       {"six significant digits write different abscissae alike, first as 1e-300: the file cannot "
        "tell them apart"}},
      // One unit of the sixth digit apart: whole numbers of six digits are
      // written apart, but two ties round to the one even neighbour.
      {"whole numbers of six digits", {{999998, 0}, {999999, 0}}, {}},
      {"ties one unit apart",
       {{100001.5, 0}, {100002.5, 0}},
       {"six significant digits write different abscissae alike, first as 100002: the file cannot "
        "tell them apart"}},
      {"whole numbers of seven digits",
       {{999999, 0}, {1000000, 0}, {1000001, 0}},
       {"six significant digits write different abscissae alike, first as 1e+006: the file cannot "
        "tell them apart"}},
      {"halves of six digits",
       {{99999.5, 0}, {100000, 0}, {100000.5, 0}},
       {"six significant digits write different abscissae alike, first as 100000: the file cannot "
        "tell them apart"}},
      // The same abscissa twice is no pair of different ones; nor are 0 and -0.
      {"equal abscissae", {{2, 0}, {2, 1}, {-0.0, 0}, {0.0, 0}}, {}},
      {"the first pair is named",
       {{0, 0}, {1.5, 0}, {1.500004, 0}, {3.0, 0}, {3.000001, 0}},
       {"six significant digits write different abscissae alike, first as 1.5: the file cannot "
        "tell them apart"}},
      // The largest doubles are finite.
      {"the largest doubles",
       {{-std::numeric_limits<double>::max(), 0}, {std::numeric_limits<double>::max(), 0}},
       {}},
      {"both notes",
       {{1700000000, inf}, {1700000001, 0}},
       {"1 value written is not finite: choice 1 cannot load the file back",
        "six significant digits write different abscissae alike, first as 1.7e+009: the file "
        "cannot tell them apart"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const func t(0, 0, 1, c.pts);
    EXPECT_EQ(write_notes(t, tabfunc::number_format{}), c.notes);
  }
}

TEST(Notes, WriteTheAbscissaAsTheFileDoes) {
  const func t(0, 0, 1, {{1700000000, 0}, {1700000001, 0}});
  EXPECT_EQ(write_notes(t, {tabfunc::exponent_width::two}),
            std::vector<std::string>{"six significant digits write different abscissae alike, "
                                     "first as 1.7e+09: the file cannot tell them apart"});
}

// Tables of whole blocks of pairs, the last pair alike or not: the last
// block ends at the table's last point, and nothing after it is looked at.
TEST(Notes, LookAtTablesOfWholeBlocksUpToTheirLastPoint) {
  for (const std::size_t n : {std::size_t{256}, std::size_t{512}}) {
    for (const bool alike : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (alike ? " points, the last two alike" : " points"));
      table_points pts;
      pts.reserve(n);
      for (std::size_t i = 0; i < n; ++i) pts.push_back({static_cast<double>(i), 0});
      if (alike) pts.back().x = pts[n - 2].x + 1e-9;
      const std::vector<std::string> notes = write_notes(func(0, 0, 1, pts), {});
      if (alike) {
        EXPECT_EQ(notes, std::vector<std::string>{"six significant digits write different "
                                                  "abscissae alike, first as " +
                                                  std::to_string(n - 2) +
                                                  ": the file cannot tell them apart"});
      } else {
        EXPECT_EQ(notes, std::vector<std::string>{});
      }
    }
  }
}

TEST(Notes, LookAtEveryPointOfALongTable) {
  // Whole numbers up to 1e6, which six digits write apart, then past it,
  // where they run together; values that are not finite in the first
  // stretch and in the last.
  table_points pts;
  pts.reserve(600);
  for (int i = 0; i < 600; ++i) pts.push_back({999700.0 + i, i == 5 || i == 599 ? inf : 0.0});
  EXPECT_EQ(write_notes(func(0, 0, 1, pts), tabfunc::number_format{}),
            (std::vector<std::string>{
                "2 values written are not finite: choice 1 cannot load the file back",
                "six significant digits write different abscissae alike, first as 1e+006: the "
                "file cannot tell them apart"}));
}

TEST(Notes, LookAtTablesOfManyRunsOfPoints) {
  // Whole numbers, written apart, up to a pair written alike across the end
  // of the first run of 65536 points; then numbers far apart but for one
  // more pair written alike in the third run, which the note does not name.
  table_points pts(200'000, point{});
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto k = static_cast<double>(i);
    pts[i].x = i < 65'535 ? k : i == 65'535 ? 1e9 + 0.25 : i == 65'536 ? 1e9 + 0.5 : 2e9 + 1e6 * k;
    pts[i].y = i == 0 || i == 65'536 || i == 199'999 ? inf : 0.0;
  }
  pts[150'001].x = pts[150'000].x + 0.5;
  EXPECT_EQ(write_notes(func(0, 0, 1, pts), tabfunc::number_format{}),
            (std::vector<std::string>{
                "3 values written are not finite: choice 1 cannot load the file back",
                "six significant digits write different abscissae alike, first as 1e+009: the "
                "file cannot tell them apart"}));
  // A step of 1 but for one point inside, in the second run.
  table_points loaded(200'000, point{});
  for (std::size_t i = 0; i < loaded.size(); ++i) loaded[i].x = static_cast<double>(i);
  EXPECT_TRUE(load_notes(func::loaded(loaded), tabfunc::number_format{}).empty());
  loaded[100'000].x = 100'000.5;
  EXPECT_EQ(load_notes(func::loaded(loaded), tabfunc::number_format{}),
            std::vector<std::string>{"results use the table's grid of step 1, not the file's "
                                     "abscissae"});
}

}  // namespace tabfunc
