/*
 * Table-driven checks of completing a file name at the end of a typed line. name_at_end finds the
 * unfinished name, name_to_search turns it into a path to look up, name_as_typed turns a found
 * path back into the typed form, and name_for_line quotes a name for the line.
 */
#include "platform/name_completion.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tabfunc::platform {

namespace {

TEST(NameCompletion, FindsTheNameThatTheLineEndsIn) {
  const struct {
    const char* line;
    // No value means nothing to complete, unlike an empty text, which is a name not yet begun. The
    // start is a byte offset and counts the opening quote: `3 "my s` gives start 2 but text `my
    // s`.
    std::optional<name_being_typed> name;
  } cases[] = {
      {"", name_being_typed{0, 0, ""}},
      {"3 ", name_being_typed{2, 0, ""}},
      {"3 su", name_being_typed{2, 0, "su"}},
      {"  3\tsu", name_being_typed{4, 0, "su"}},
      {"fi", name_being_typed{0, 0, "fi"}},
      {"3 \"my s", name_being_typed{2, '"', "my s"}},
      {"3 'my \"s", name_being_typed{2, '\'', "my \"s"}},
      {"3 \"", name_being_typed{2, '"', ""}},
      // A quote inside a word is one of its bytes.
      {"3 it's", name_being_typed{2, 0, "it's"}},
      {"3 a\\b", name_being_typed{2, 0, "a\\b"}},
      // A quoted name closed at the cursor: nothing to complete.
      {"3 \"my sum.txt\"", std::nullopt},
      {"3 \"my sum.txt\" ", name_being_typed{15, 0, ""}},
      {"\"a b\" \"c d", name_being_typed{6, '"', "c d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<name_being_typed> got = name_at_end(c.line);
    // Ends the test on a mismatch, so both optionals are known to hold a value when read below.
    ASSERT_EQ(got.has_value(), c.name.has_value());
    if (!got) continue;
    EXPECT_EQ(got->start, c.name->start);
    EXPECT_EQ(got->quote, c.name->quote);
    EXPECT_EQ(got->text, c.name->text);
  }
}

TEST(NameCompletion, QuotesANameWithABlank) {
  const struct {
    const char* name;
    // The quote already typed, or 0 for none; a typed one is kept even if the name, like
    // plain.txt, needs none.
    char quote;
    // False leaves the quote open, so that typing can go on after `"my sum`.
    bool whole;
    const char* shown;
  } cases[] = {
      {"sum.txt", 0, true, "sum.txt"},
      {"my sum.txt", 0, true, "\"my sum.txt\""},
      {"my sum", 0, false, "\"my sum"},
      {"my\tsum.txt", 0, true, "\"my\tsum.txt\""},
      {"say \"hi\".txt", 0, true, "'say \"hi\".txt'"},
      {"my dir/", '\'', false, "'my dir/"},
      {"plain.txt", '"', true, "\"plain.txt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name_for_line(c.name, c.quote, c.whole), c.shown);
  }
}

TEST(NameCompletion, SearchesTildeSlashInTheHomeFolder) {
  const struct {
    const char* typed;
    const char* home;
    // A home of "/h/me" or "/h/me/" must give the same path, with no doubled slash.
    const char* search;
    const char* found;  // what the search finds
    const char* shown;  // and how it goes into the line
  } cases[] = {
      {"~/ta", "/h/me", "/h/me/ta", "/h/me/tab.txt", "~/tab.txt"},
      {"~/ta", "/h/me/", "/h/me/ta", "/h/me/tab.txt", "~/tab.txt"},
      {"~/", "/", "/", "/tab.txt", "~/tab.txt"},
      // No home: "~" is a name's own byte, as is "~user".
      {"~/ta", "", "./~/ta", "./~/tab.txt", "~/tab.txt"},
      {"~us", "/h/me", "./~us", "./~user.txt", "~user.txt"},
      {"ta", "/h/me", "ta", "tab.txt", "tab.txt"},
  };
  for (const auto& c : cases) {
    // The typed text repeats between cases, so the home is needed to tell them apart.
    SCOPED_TRACE(std::string(c.typed) + " in " + c.home);
    EXPECT_EQ(name_to_search(c.typed, c.home), c.search);
    EXPECT_EQ(name_as_typed(c.found, c.typed, c.home), c.shown);
  }
}

}  // namespace

}  // namespace tabfunc::platform
