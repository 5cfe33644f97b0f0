#include "platform/console.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace tabfunc {

#ifdef _WIN32

namespace {

// Sets an environment variable for the life of the object, then puts back
// what it held (an empty value removes it).
class scoped_variable {
 public:
  scoped_variable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    _putenv_s(name, value.c_str());
  }
  ~scoped_variable() { _putenv_s(name_, old_.value_or("").c_str()); }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(Console, ClearsAConsoleWithTheClsCommand) {
  // system() starts COMSPEC; a recorder in its place shows what it was asked.
  const scratch_dir dir;
  const scoped_variable interpreter("COMSPEC",
                                    std::filesystem::absolute(TABFUNC_RECORD_COMMAND).string());
  const scoped_variable record("TABFUNC_RECORD_TO", dir.file("commands.txt"));
  std::ostringstream out;
  platform::clear_console(out, true);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(dir.get("commands.txt"), "/c cls\n");
}

#else

TEST(Console, ClearsATerminalWithTheAnsiSequence) {
  std::ostringstream out;
  platform::clear_console(out, true);
  EXPECT_EQ(out.str(), "\x1b[H\x1b[2J");
}

#endif

TEST(Console, WritesNothingWhenNotATerminal) {
  std::ostringstream out;
  platform::clear_console(out, false);
  EXPECT_EQ(out.str(), "");
}

}  // namespace tabfunc
