// What the terminal description decides: which terminals are refused and why, and the reset
// bytes the signal path writes.
#include "platform/terminal_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal.h"
#include "platform/terminal_look.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace tarnwell::platform {
namespace {

// Supplies a descriptor that is not a terminal, so the descriptions can be looked up by name
// without a real terminal to run on.
class TerminalType : public ::testing::Test {
 protected:
  void SetUp() override { null_fd_ = ::open("/dev/null", O_RDWR); }
  void TearDown() override { ::close(null_fd_); }
  int null_fd_ = -1;
};

TEST_F(TerminalType, UnsetOrEmptyTermIsRefused) {
  EXPECT_NE(terminal_type_problem(nullptr, null_fd_).find("TERM is not set"), std::string::npos);
  EXPECT_NE(terminal_type_problem("", null_fd_).find("TERM is not set"), std::string::npos);
}

TEST_F(TerminalType, DumbIsRefused) {
  EXPECT_NE(terminal_type_problem("dumb", null_fd_).find("\"dumb\""), std::string::npos);
}

TEST_F(TerminalType, UnknownTypeIsRefused) {
  const std::string problem = terminal_type_problem("no-such-terminal-type", null_fd_);
  EXPECT_NE(problem.find("no description"), std::string::npos) << problem;
}

TEST_F(TerminalType, FullScreenTypesAreTaken) {
  for (const char* term :
       {"xterm", "xterm-256color", "screen", "tmux-256color", "linux", "vt100"}) {
    // An empty string means there is no objection to the type; otherwise the text is the reason
    // for refusing it.
    EXPECT_EQ(terminal_type_problem(term, null_fd_), "") << term;
  }
}

TEST_F(TerminalType, TypeWithoutCursorAddressingIsRefused) {
  // A made-up description that can ring and return but not place the cursor.
  char dir_template[] = "/tmp/tarnwell-terminfo-XXXXXX";
  // mkdtemp() writes the final name over the X characters, so the template must be a writable
  // array and not a string literal.
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  // tic compiles this source into the same directory, and TERMINFO then points the lookup there.
  // The entry has no cup capability, the one that moves the cursor to a given row and column.
  const auto source = dir / "nocup.src";
  std::ofstream(source) << "tarnwell-nocup|a terminal without cursor addressing,\n"
                           "\tcols#80, lines#25, bel=^G, cr=\\r, cud1=\\n,\n";
  const std::string tic = "tic -x -o " + dir.string() + " " + source.string() + " 2>/dev/null";
  if (std::system(tic.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "tic is not available";
  }
  const char* saved = std::getenv("TERMINFO");
  // The value is copied because setenv() may invalidate the pointer that getenv() returned. A null
  // pointer is remembered separately, so that an unset variable is unset again and not left empty.
  const std::string saved_value = saved ? saved : "";
  ::setenv("TERMINFO", dir.c_str(), 1);
  const std::string problem = terminal_type_problem("tarnwell-nocup", null_fd_);
  if (saved) {
    ::setenv("TERMINFO", saved_value.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
  std::filesystem::remove_all(dir);
  EXPECT_NE(problem.find("cannot place the cursor"), std::string::npos) << problem;
}

TEST_F(TerminalType, ColourAbilitiesFromTheDescription) {
  const auto rich = colour_abilities("xterm-256color", null_fd_);
  ASSERT_TRUE(rich);
  EXPECT_EQ(rich->colours, 256);
  // 16 foregrounds on 8 backgrounds take 128 pairs, the least that the 16-colour mode accepts.
  EXPECT_GE(rich->pairs, 128);
  const auto plain = colour_abilities("vt100", null_fd_);
  // A known type without colour still gives a result, with a low count; only a type that cannot be
  // looked up gives none.
  ASSERT_TRUE(plain);
  EXPECT_LT(plain->colours, 8);
  EXPECT_FALSE(colour_abilities("no-such-terminal-type", null_fd_));
  EXPECT_FALSE(colour_abilities(nullptr, null_fd_));
}

// Sets environment variables for one test and puts them back.
// The start-up colour choice as the terminal makes it: the description of TERM must offer at
// least 8 colours in 64 pairs. (NO_COLOR is looked at in terminal_look_test.)
TEST(ColourAbilities, FollowTheTerminalType) {
  struct Case {
    const char* term;
    bool colour;
  };
  const Case cases[] = {{"xterm-256color", true}, {"screen", true},
                        {"vt100", false},         {"dumb", false},
                        {nullptr, false},         {"no-such-terminal-type", false}};
  for (const Case& c : cases) {
    const auto abilities = colour_abilities(c.term, STDOUT_FILENO);
    // A missing result counts as no colour. The last argument is false so that NO_COLOR in the
    // environment of the test run cannot change the outcome.
    const bool colour = abilities && colour_mode_for(abilities->colours, abilities->pairs, false) !=
                                         ColourMode::kMono;
    EXPECT_EQ(colour, c.colour) << (c.term ? c.term : "(unset)");
  }
}

TEST(StripPadding, RemovesDelaysOnly) {
  // A terminfo delay is written $<5>, with * or / allowed after the number. tputs() turns it into
  // a pause, but bytes written directly would show it as text. A lone dollar sign or an unclosed
  // bracket is no delay and stays.
  EXPECT_EQ(strip_padding("\x1b[H$<5>"), "\x1b[H");
  EXPECT_EQ(strip_padding("$<2*/>\x1b[J"), "\x1b[J");
  EXPECT_EQ(strip_padding("a$b$"), "a$b$");
  EXPECT_EQ(strip_padding("x$<unclosed"), "x$<unclosed");
  EXPECT_EQ(strip_padding(""), "");
}

TEST(ResetSequence, UndoesEveryFullScreenModeOfXterm) {
  const int fd = ::open("/dev/null", O_RDWR);
  int status = 0;
  // Makes the xterm description the current one, which reset_sequence() and has_alternate_screen()
  // read without being given it. Both must therefore be called before del_curterm() frees it.
  ASSERT_EQ(setupterm("xterm", fd, &status), OK);
  // The 25 is the number of rows and comes back as the bottom margin in the scroll region 1;25r
  // below.
  const std::string reset = reset_sequence(25);
  const bool alternate = has_alternate_screen();
  del_curterm(cur_term);
  ::close(fd);

  ASSERT_FALSE(reset.empty());
  // It has to come first: a terminal left in the middle of a sequence would otherwise take the
  // start of the reset as the rest of it.
  EXPECT_EQ(reset[0], '\x18');                              // cancel a cut-off sequence
  EXPECT_NE(reset.find("\x1b[m"), std::string::npos);       // attributes off
  EXPECT_NE(reset.find("\x1b[39;49m"), std::string::npos);  // default colours
  EXPECT_NE(reset.find("\x1b[1;25r"), std::string::npos);   // whole-screen scroll region
  EXPECT_NE(reset.find("\x1b[?25h"), std::string::npos);    // cursor visible
  EXPECT_NE(reset.find("\x1b[?1049l"), std::string::npos);  // normal screen
  // The order counts as well as the presence: the cursor is shown before the switch back to the
  // normal screen.
  EXPECT_LT(reset.find("\x1b[?25h"), reset.find("\x1b[?1049l"));
  EXPECT_TRUE(alternate);
}

TEST(ResetSequence, LinuxConsoleHasNoAlternateScreen) {
  const int fd = ::open("/dev/null", O_RDWR);
  int status = 0;
  ASSERT_EQ(setupterm("linux", fd, &status), OK);
  EXPECT_FALSE(has_alternate_screen());
  del_curterm(cur_term);
  ::close(fd);
}

}  // namespace
}  // namespace tarnwell::platform
