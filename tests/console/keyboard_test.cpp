// The console's own operations: colours, cursor moves, the three key reads, the line read and
// Ctrl+Break.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/headless_device.h"
#include "support/runtime_error.h"

namespace tarnwell::console {
namespace {

using testing::HeadlessDevice;

namespace scan = platform::scan;

// Drives a Console through a HeadlessDevice that plays back scripted keys, with a new pair for
// each fixture test. A test queues keys, idle steps or a Ctrl+Break on the device, calls a console
// operation, then compares the result, the cursor and the screen cells. A script that runs out
// raises InputClosed, which also lets a test look at the screen in the middle of a read.
// Ctrl+Break comes out as EndProgram from printing, key reads and waits, but not from cursor
// moves, colours or clearing.
class ConsoleTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of con: members are built in declaration order, and con is built from
  // dev.
  HeadlessDevice dev;
  Console con{dev};
};

TEST_F(ConsoleTest, ColoursSetTheAttribute) {
  struct Case {
    std::optional<int> fg;
    std::optional<int> bg;
    std::uint8_t before;
    std::uint8_t after;
  };
  // The low four bits hold the foreground, the next three the background, and the top bit is set
  // by a foreground of 16 or more. So 16 + 4 on 2 gives 0x80 + 0x20 + 0x04 = 0xA4. Background 9
  // keeps only its low three bits, giving 1. With the foreground left out the top bit stays (0x8E
  // to 0xCE); with the background left out it follows the new foreground (0xF7 to 0x72).
  for (const Case c :
       {Case{15, 1, 0x07, 0x1F}, Case{7, 0, 0x1F, 0x07}, Case{16 + 4, 2, 0, 0xA4},
        Case{31, 15, 0, 0xFF}, Case{3, 9, 0, 0x13}, Case{std::nullopt, 4, 0x8E, 0xCE},
        Case{2, std::nullopt, 0xF7, 0x72}, Case{0, 0, 0xFF, 0x00}}) {
    con.screen().set_attr(c.before);
    con.set_colours(c.fg, c.bg);
    EXPECT_EQ(con.screen().attr(), c.after)
        << "fg " << c.fg.value_or(-99) << " bg " << c.bg.value_or(-99);
  }
}

TEST_F(ConsoleTest, ArgumentsOutOfRangeAreError5) {
  const std::vector<std::function<void()>> calls = {
      [&] { con.set_colours(32, 0); },
      [&] { con.set_colours(7, 16); },
      [&] { con.set_colours(-1, 0); },
      [&] { con.set_colours(std::nullopt, -1); },
      [&] { con.locate(0, 1); },
      [&] { con.locate(26, 1); },
      [&] { con.locate(1, 0); },
      [&] { con.locate(1, 81); },
      [&] { con.locate(std::nullopt, 81); },
      [&] { con.locate(30, std::nullopt); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    con.screen().set_attr(0x17);
    con.locate(5, 5);
    EXPECT_RUNTIME_ERROR(calls[i](), platform::error::kIllegalFunctionCall) << "call " << i;
    EXPECT_EQ(con.screen().attr(), 0x17) << "call " << i;  // a refused call changes nothing
    EXPECT_EQ(con.row(), 5);
    EXPECT_EQ(con.column(), 5);
  }
}

TEST_F(ConsoleTest, LocateKeepsWhatIsLeftOut) {
  con.locate(7, 20);
  con.locate(std::nullopt, 3);
  EXPECT_EQ(con.row(), 7);
  EXPECT_EQ(con.column(), 3);
  con.locate(9, std::nullopt);
  EXPECT_EQ(con.row(), 9);
  EXPECT_EQ(con.column(), 3);
}

TEST_F(ConsoleTest, ChangesAreShown) {
  // Compared as a difference, so shows made before the print do not count.
  const int before = dev.shows();
  con.print("x");
  EXPECT_GT(dev.shows(), before);
}

TEST_F(ConsoleTest, KeyReads) {
  struct Case {
    const char* name;
    Key key;
    // key_nowait returns one byte for an ordinary key and two, NUL and scan code, for an extended
    // one; wait_key gives only the first byte.
    std::string nowait;
    std::uint8_t waited;
  };
  // Code 224 is treated as an extended key even with scan code 0, which is why the typed 224 comes
  // back as two NULs.
  const Case cases[] = {
      {"letter", {'a', 30}, "a", 'a'},
      {"cursor key", {0, scan::kUp}, std::string{'\0', char(scan::kUp)}, 0},
      {"function key", {0, scan::kF1}, std::string{'\0', char(scan::kF1)}, 0},
      {"grey cursor key", {224, scan::kLeft}, std::string{'\0', char(scan::kLeft)}, 0},
      {"typed 224", {224, 0}, std::string{'\0', '\0'}, 0},
      {"Esc", {27, 1}, "\x1b", 27},
      {"code 255", {255, 0}, "\xff", 255},
  };
  for (const Case& c : cases) {
    // Pressed twice because each of the two reads uses up one key.
    dev.press(c.key.ch, c.key.scan);
    dev.press(c.key.ch, c.key.scan);
    EXPECT_EQ(con.key_nowait(), c.nowait) << c.name;
    EXPECT_EQ(con.wait_key(), c.waited) << c.name;
  }
}

TEST_F(ConsoleTest, KeyNowaitWithNoKeyWaiting) {
  // The idle step makes one poll find nothing; the next poll reaches the k.
  dev.idle();
  dev.type("k");
  EXPECT_EQ(con.key_nowait(), "");
  EXPECT_EQ(con.key_nowait(), "k");
}

TEST_F(ConsoleTest, WaitKeyPassesIdleSteps) {
  dev.idle(3);
  dev.type("k");
  EXPECT_EQ(con.wait_key(), 'k');
}

TEST_F(ConsoleTest, ScriptRunOutClosesInput) {
  EXPECT_THROW(con.wait_key(), platform::InputClosed);
  // An exhausted script throws here too, unlike an idle step, which gives an empty string.
  EXPECT_THROW(con.key_nowait(), platform::InputClosed);
}

TEST_F(ConsoleTest, ReadLineDigitsWithBackspace) {
  con.locate(4, 10);
  con.print("? ");
  dev.type("12\b3\r");
  // The prompt is on the same row but not part of the result: Backspace takes the 2, and 3 follows
  // the 1.
  EXPECT_EQ(con.read_line(), "13");
  EXPECT_EQ(trimmed_row(con.screen(), 4), std::string(9, ' ') + "? 13");
  EXPECT_EQ(con.row(), 5);
  EXPECT_EQ(con.column(), 1);
}

TEST_F(ConsoleTest, ReadLineEscClearsAndGoesOn) {
  con.locate(4, 1);
  dev.type("abc\x1b");
  // Kept apart from the Esc, since in a single literal "\x1bd" the d would be read as another hex
  // digit.
  dev.type("d\r");
  EXPECT_EQ(con.read_line(), "d");
  EXPECT_EQ(trimmed_row(con.screen(), 4), "d");
}

TEST_F(ConsoleTest, ReadLineEscLeavesCursorWhereTypingStarted) {
  con.locate(4, 7);
  dev.type("abc\x1b");
  // No Enter follows, so the read is cut off right after Esc and the screen shows what Esc alone
  // did.
  EXPECT_THROW(con.read_line(), platform::InputClosed);
  EXPECT_EQ(trimmed_row(con.screen(), 4), "");
  EXPECT_EQ(con.column(), 7);
}

TEST_F(ConsoleTest, ReadLineCursorLeftTakesBackAcrossARow) {
  con.locate(6, 79);
  // a and b fill columns 79 and 80, and c lands on row 7. The two cursor-left keys take back c and
  // b, and the first Backspace takes a.
  dev.type("abc");
  dev.extended(scan::kLeft);
  dev.press(224, scan::kLeft);  // the grey cursor-left key
  dev.type("\b\b");             // one more than typed: nothing happens
  dev.type("\r");
  EXPECT_EQ(con.read_line(), "");
  EXPECT_EQ(trimmed_row(con.screen(), 6), "");
  EXPECT_EQ(trimmed_row(con.screen(), 7), "");
  EXPECT_EQ(con.row(), 7);  // Enter ends the line from row 6, column 79
}

TEST_F(ConsoleTest, ReadLineKeepsOtherKeysAsCodes) {
  dev.press('\t');
  dev.extended(scan::kF1);
  dev.press(7);
  dev.type("\r");
  EXPECT_EQ(con.read_line().view(), std::string({'\t', '\0', '\x07'}));
  EXPECT_EQ(con.screen().cell(1, 1).code, 9);
  EXPECT_EQ(con.screen().cell(1, 2).code, 0);
  EXPECT_EQ(con.screen().cell(1, 3).code, 7);
}

TEST_F(ConsoleTest, ReadLineHoldsAtMost255Characters) {
  dev.type(std::string(300, 'n'));
  dev.type("\r");
  EXPECT_EQ(con.read_line().view(), std::string(255, 'n'));
}

TEST_F(ConsoleTest, CtrlBreakEndsAtTheNextPrintOrKeyRead) {
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"print", [&] { con.print("x"); }},
      {"print number", [&] { con.print_number(1); }},
      {"end line", [&] { con.end_line(); }},
      {"print blanks", [&] { con.print_blanks(3); }},
      {"tab", [&] { con.tab(10); }},
      {"wait key", [&] { con.wait_key(); }},
      {"key nowait", [&] { con.key_nowait(); }},
      {"read line", [&] { con.read_line(); }},
      {"single key", [&] { con.single_key(); }},
  };
  // With keys already waiting, a read that missed the Ctrl+Break would return normally and reach
  // ADD_FAILURE.
  dev.type("abc\r");
  // Requested once for the whole loop: the break stays pending after each EndProgram, so every
  // later call must end too.
  dev.ctrl_break();
  for (const auto& [name, call] : calls) {
    try {
      call();
      ADD_FAILURE() << name << " did not end the program";
    } catch (const EndProgram& end) {
      EXPECT_EQ(end.status, kBreakStatus) << name;
      // Pins the number itself, which a comparison with kBreakStatus alone would not.
      EXPECT_EQ(end.status, 130);
    }
  }
}

TEST_F(ConsoleTest, CtrlBreakDoesNotStopScreenMoves) {
  dev.ctrl_break();
  con.locate(3, 3);
  con.set_colours(7, 0);
  con.clear();
  EXPECT_EQ(con.row(), 1);
}

TEST_F(ConsoleTest, CtrlBreakWhileWaitingEndsTheProgram) {
  dev.type("ab");
  // Placed among the keys, so the break arrives only after ab has been read and shown; cd and
  // Enter would let the read finish if it were ignored.
  dev.break_key();
  dev.type("cd\r");
  try {
    con.read_line();
    ADD_FAILURE() << "read line went on after Ctrl+Break";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.status, kBreakStatus);
  }
  EXPECT_EQ(trimmed_row(con.screen(), 1), "ab");
}

// A wait for something other than a key shows its notice without changing the screen, keeps
// the keys typed meanwhile, and ends at a Ctrl+Break.
TEST(ConsoleWaiting, ShowsTheNoticeAndEndsAtCtrlBreak) {
  // Keeps a copy of the last grid shown, because the notice appears only there and not in
  // con.screen().
  struct ShownDevice : HeadlessDevice {
    void show(const platform::CellGrid& grid, bool now) override {
      last = grid;
      HeadlessDevice::show(grid, now);
    }
    platform::CellGrid last;
  };
  struct Case {
    int row, col;
    int notice_row;  // the cursor's row, or the row below (above, at the bottom) mid-row
  };
  // From column 1 the notice uses the cursor's own row. Row 8, column 10 puts it on row 9; row 25
  // has none below, so column 10 there puts it on 24.
  for (const Case c : {Case{6, 1, 6}, Case{8, 10, 9}, Case{25, 10, 24}, Case{25, 1, 25}}) {
    // New for each case, as the Ctrl+Break at the end would still be pending in the next.
    ShownDevice dev;
    Console con{dev};
    con.locate(c.row, c.col);
    dev.type("k");
    const std::string before = screen_dump(con.screen());
    con.show_waiting("Waiting");
    std::string shown;
    for (int col = 1; col <= 7; ++col)
      shown.push_back(static_cast<char>(dev.last.at(c.notice_row, col).code));
    EXPECT_EQ(shown, "Waiting") << c.row << "," << c.col;
    EXPECT_EQ(screen_dump(con.screen()), before) << "the screen itself is unchanged";
    EXPECT_EQ(dev.keys_left(), 1u) << "a key typed meanwhile stays for later";
    dev.ctrl_break();
    try {
      con.show_waiting("Waiting");
      ADD_FAILURE() << "the wait went on after Ctrl+Break";
    } catch (const EndProgram& end) {
      EXPECT_EQ(end.status, kBreakStatus);
    }
  }
}

TEST(ConsoleStream, BatchRoadSeesPlainLines) {
  HeadlessDevice dev(true);
  Console con(dev);
  con.print(std::string(80, 'r'));
  con.end_line();
  con.print("ok");
  con.end_line();
  // 80 characters fill the row and end it by themselves, so end_line adds an empty line: two
  // newlines before ok.
  EXPECT_EQ(dev.text(), std::string(80, 'r') + "\n\nok\n");
}

}  // namespace
}  // namespace tarnwell::console
