// The interactive program's frame on a scripted console: both title screens and their notice
// text, the way from line 1415 into the menu, the menu and its dispatch, and the end screen.
#include "shell/screens.h"

#include <gtest/gtest.h>

#include "shell/interactive_fixture.h"

namespace tarnwell::shell {
namespace {

using testing_support::blanks;
using testing_support::kEsc;

class Screens : public testing_support::InteractiveRun {};

const std::string kPause = blanks(25) + "Press any key to continue _";

TEST(NoticeText, KeepsTheRolesOrderAndLengthsOfItsLines) {
  const auto& notice = notice_text();
  auto indent = [](std::string_view line) { return line.find_first_not_of(' '); };
  for (int i = 0; i < kNoticeLines; ++i) {
    SCOPED_TRACE("notice line " + std::to_string(i + 1));
    EXPECT_LE(notice[i].size(), i < kNoticePerScreen ? 64u : 63u);
    if (!notice[i].empty()) {
      EXPECT_NE(notice[i].back(), ' ');
    }
  }
  for (int empty : {2, 4, 10, 23, 25})
    EXPECT_EQ(notice[empty - 1], "") << empty;
  EXPECT_EQ(indent(notice[0]), 16u);
  EXPECT_NE(notice[0].find("TARNWELL"), std::string_view::npos);
  EXPECT_NE(notice[0].find("1.0"), std::string_view::npos);
  EXPECT_NE(notice[0].find("2026-12-20"), std::string_view::npos);
  EXPECT_EQ(indent(notice[2]), 6u);
  EXPECT_NE(notice[2].find("supersedes"), std::string_view::npos);
  EXPECT_EQ(indent(notice[5]), 17u);  // street address
  EXPECT_EQ(indent(notice[6]), 22u);  // town, state and postal code
  EXPECT_EQ(indent(notice[7]), 25u);  // telephone
  EXPECT_EQ(indent(notice[8]), 21u);  // mail account
  EXPECT_EQ(notice[23], blanks(21) + "Disclaimer");
}

TEST_F(Screens, FirstTitleScreen) {
  EXPECT_THROW(run_interactive(prog), platform::InputClosed);  // at the first pause
  const auto& notice = notice_text();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), blanks(31) + "KORVAN Shareware");
  EXPECT_EQ(text_at(2, 32, 16), "KORVAN Shareware");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), blanks(26) + "User-Supported Software");
  EXPECT_EQ(row(5), "");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(row(6 + i), notice[i].empty() ? "" : blanks(8) + std::string(notice[i])) << i;
  }
  EXPECT_EQ(row(22), "");
  EXPECT_EQ(row(23), kPause);
  EXPECT_EQ(con.row(), 23);
  EXPECT_EQ(con.column(), 52);
  // The colours are set before the screen is cleared: the whole screen takes them.
  EXPECT_EQ(con.screen().cell(1, 1).attr, kAttr);
  EXPECT_EQ(con.screen().cell(25, 80).attr, kAttr);
  EXPECT_FALSE(prog.handler_armed);
}

TEST_F(Screens, SecondTitleScreenAfterAnyKeyEscIncluded) {
  type(std::string(1, kEsc));
  EXPECT_THROW(run_interactive(prog), platform::InputClosed);  // at the second pause
  const auto& notice = notice_text();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), blanks(36) + "TARNWELL");
  EXPECT_EQ(row(3), "");
  for (int i = 0; i < 16; ++i) {
    const std::string_view line = notice[16 + i];
    EXPECT_EQ(row(4 + i), line.empty() ? "" : blanks(10) + std::string(line)) << 16 + i;
  }
  EXPECT_EQ(row(20), "");
  EXPECT_EQ(row(21), "");
  EXPECT_EQ(row(22), kPause);
  EXPECT_EQ(con.column(), 52);
  EXPECT_FALSE(prog.handler_armed);
}

TEST_F(Screens, AfterTheTitlesTheHandlerIsArmedAndTheKeywordDialogOpens) {
  type("\r\r");
  EXPECT_THROW(run_interactive(prog), platform::InputClosed);  // at the display choice
  EXPECT_TRUE(prog.handler_armed);
  EXPECT_EQ(row(2), blanks(30) + "SELECT KEYWORD");
  EXPECT_EQ(row(1), "");
  for (int r = 7; r <= 25; ++r)
    EXPECT_EQ(row(r), "") << "row " << r;
}

TEST_F(Screens, InteractiveRoadFromTitlesToTheEndScreen) {
  type("ab");            // both title pauses
  type("K0123abcd\r ");  // the first keyword, and the pause after it
  type("x");             // the menu
  EXPECT_EQ(run_interactive(prog), kExitOk);
  expect_end_screen();
  EXPECT_EQ(prog.keywords.keyword, "0123abcd");
  EXPECT_EQ(prog.ks.loopptr[0], 2);
  EXPECT_EQ(prog.ks.rndseed, 205);
  EXPECT_EQ(con.current_line(), lines::kEndScreen);
  EXPECT_EQ(dev.script.keys_left(), 0u);
}

TEST_F(Screens, MenuLayout) {
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  const std::vector<std::string> want = {
      "",
      blanks(34) + "TARNWELL MENU",
      "",
      blanks(26) + "K  Select Keyword",
      blanks(26) + "T  Turn Timer Off/On",
      blanks(26) + "S  Encrypt & Decrypt Test Strings",
      blanks(26) + "F  Process Disk Files",
      blanks(26) + "X  Exit/End Program",
      "",
      blanks(30) + "Enter Option Letter _",
  };
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(row(r), r <= 10 ? want[r - 1] : "") << "row " << r;
  }
  EXPECT_EQ(con.row(), 10);
  EXPECT_EQ(con.column(), 51);
}

TEST_F(Screens, XInEitherCaseEndsAtTheEndScreen) {
  for (const char* key : {"X", "x"}) {
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock};
    device.script.type(key);
    EXPECT_EQ(run_menu(run), kExitOk);
    EXPECT_EQ(console::trimmed_row(console.screen(), 1), blanks(35) + "END TARNWELL");
    EXPECT_EQ(console::text_at(console.screen(), 1, 36, 12), "END TARNWELL");
  }
}

// Any key that is none of the menu's letters draws the menu afresh and does nothing else.
TEST_F(Screens, OtherKeysRedrawTheMenu) {
  prog.keywords.keyword = "0123abcd";
  type("7 a\r");
  type(std::string(1, kEsc));
  dev.script.extended(platform::scan::kF1);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  expect_menu_waiting();
  EXPECT_EQ(dev.script.keys_left(), 0u);
  EXPECT_FALSE(prog.timer.timeron);
  EXPECT_EQ(prog.keywords.keyword, "0123abcd");
}

// The letters are dispatched by their position in "SFKTX", in either case. The menu reached
// from the parameter error report has no keyword, and a job would copy its text or file
// unchanged: S and F then start with the keyword dialog, as K does.
TEST_F(Screens, MenuLettersOpenTheirFunctions) {
  struct Case {
    char key;
    bool keyword;  // one selected already
    int row;
    std::string text;
  };
  const std::string dialog = blanks(30) + "SELECT KEYWORD";
  const Case cases[] = {
      {'s', true, 2, blanks(25) + "ENCRYPT & DECRYPT TEST STRINGS"},
      {'S', true, 2, blanks(25) + "ENCRYPT & DECRYPT TEST STRINGS"},
      {'k', true, 2, dialog},
      {'K', true, 2, dialog},
      {'f', true, 1, blanks(33) + "PROCESS FILES"},
      {'F', true, 1, blanks(33) + "PROCESS FILES"},
      {'t', true, 12, blanks(34) + "Timer is OFF"},
      {'T', true, 12, blanks(34) + "Timer is OFF"},
      {'s', false, 2, dialog},
      {'F', false, 2, dialog},
      {'k', false, 2, dialog},
      {'t', false, 12, blanks(34) + "Timer is OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + (c.keyword ? "" : " with no keyword"));
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock};
    if (c.keyword)
      with_keyword(run);
    device.script.type(std::string(1, c.key));
    EXPECT_THROW(run_menu(run), platform::InputClosed);
    EXPECT_EQ(console::trimmed_row(console.screen(), c.row), c.text);
  }
}

// From the keyword dialog a job started with no keyword goes on to its own screen, under the
// keyword chosen there.
TEST_F(Screens, AJobThatAskedForAKeywordGoesOnWithIt) {
  for (const char key : {'s', 'F'}) {
    SCOPED_TRACE(std::string(1, key));
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock};
    device.script.type(std::string(1, key) + "K0123abcd\r ");
    EXPECT_THROW(run_menu(run), platform::InputClosed);
    EXPECT_EQ(
        console::trimmed_row(console.screen(), key == 's' ? 2 : 1),
        key == 's' ? blanks(25) + "ENCRYPT & DECRYPT TEST STRINGS" : blanks(33) + "PROCESS FILES");
    EXPECT_EQ(run.ks.rndtab, cipher::schedule_for("0123abcd").rndtab);
  }
}

// The timer screen is written below the menu, which stays on the screen above it.
TEST_F(Screens, TimerScreenBelowTheMenu) {
  type("t");
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_EQ(row(2), blanks(34) + "TARNWELL MENU");
  EXPECT_EQ(row(10), blanks(30) + "Enter Option Letter T");
  EXPECT_EQ(row(12), blanks(34) + "Timer is OFF");
  EXPECT_EQ(row(13), "");
  EXPECT_EQ(row(14), blanks(14) + "Press O for Timer on - Press F for Timer off - o/F _");
  EXPECT_EQ(con.column(), 66);

  type("tot");  // a new run of the menu: on, then the timer screen again
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_TRUE(prog.timer.timeron);
  EXPECT_EQ(row(12), blanks(34) + "Timer is ON");
}

TEST_F(Screens, MenuIsDrawnAgainWhenAFunctionComesBack) {
  type("s");
  type(std::string(1, kEsc));  // test strings: back to the menu
  type("KK0123abcd\r ");       // keyword dialog
  type("to");                  // timer screen: on
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  expect_menu_waiting();
  EXPECT_TRUE(prog.timer.timeron);
  EXPECT_EQ(prog.keywords.keyword, "0123abcd");
  EXPECT_EQ(con.current_line(), lines::kSingleKey);
}

TEST_F(Screens, MenuZeroesTheTimerCountersOnlyWhileTheTimerIsOn) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "timer on" : "timer off");
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock};
    run.timer.timeron = on;
    run.timer.totchars = 1234;
    run.timer.elapsed = 56;
    EXPECT_THROW(run_menu(run), platform::InputClosed);
    EXPECT_EQ(run.timer.totchars, on ? 0 : 1234);
    EXPECT_EQ(run.timer.elapsed, on ? 0 : 56);
  }
}

TEST_F(Screens, FileJobComesBackToTheMenuByItsJump) {
  type("f");
  type(std::string(1, kEsc));  // Esc at the input name: straight to the footer
  type(" ");                   // the footer's key
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  expect_menu_waiting();
}

TEST_F(Screens, CtrlBreakAndEndOfInputLeaveTheRun) {
  dev.script.ctrl_break();
  type("k");
  EXPECT_THROW(run_menu(prog), console::EndProgram);
}

}  // namespace
}  // namespace tarnwell::shell
