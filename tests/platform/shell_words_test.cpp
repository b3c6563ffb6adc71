// Names quoted for a command the user is told to run.
#include "platform/shell_words.h"

#include <gtest/gtest.h>

namespace tarnwell::platform {
namespace {

TEST(ShellQuoted, OnlyPlainWordsStayBare) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // A quote inside single quotes closes them, adds an escaped quote and opens them again. The
  // escape byte goes into a $'...' piece as \x1B, so printing the command sends no control
  // sequence. Empty text becomes '' because a bare empty word would vanish.
  const Case cases[] = {
      {"/data/G.BIN", "/data/G.BIN"},
      {"a-b_c", "a-b_c"},
      {"x+y.1/Z", "x+y.1/Z"},
      {"MY FILE.BIN", "'MY FILE.BIN'"},
      {"IT'S", "'IT'\\''S'"},
      {"$HOME*", "'$HOME*'"},
      {"A\x1b[2JB", "'A'$'\\x1B''[2JB'"},
      {"", "''"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell_quoted(c.text), c.quoted) << c.text;
}

TEST(AbsolutePath, ARelativeNameGetsTheWorkingDirectory) {
  EXPECT_EQ(absolute_path("/a/b"), "/a/b");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(absolute_path("x/y"), std::string(cwd) + "/x/y");
}

TEST(FinishingCommand, StartsAtTheByteAndNamesTheFileAbsoluteAndQuoted) {
  EXPECT_EQ(finishing_command(2097152, "/w/MY G.BIN"),
            "tarnwell --in-place --from=2097152 -- '/w/MY G.BIN'");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(finishing_command(0, "f"),
            "tarnwell --in-place --from=0 -- " + shell_quoted(std::string(cwd) + "/f"));
}

}  // namespace
}  // namespace tarnwell::platform
