// The input routines: press any key (1510), single key (1520), the line editor (1630-1730)
// and the upper-casing of the edited line (1470).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "support/headless_device.h"

namespace tarnwell::console {
namespace {

using testing::HeadlessDevice;

namespace scan = platform::scan;

class InputTest : public ::testing::Test {
 protected:
  InputTest() { con.colours = Colours{15, 1}; }

  // Runs the line editor on the scripted keys; a script that runs out leaves the editor
  // waiting, which is how a test looks at the screen in the middle of an edit.
  bool edit(int row, int col) {
    con.locate(row, col);
    try {
      con.line_editor();
      return true;
    } catch (const platform::InputClosed&) {
      return false;
    }
  }

  HeadlessDevice dev;
  Console con{dev};
};

TEST_F(InputTest, SingleKeyNormalisation) {
  struct Case {
    const char* name;
    Key key;
    std::string answer;
    int esckey;
  };
  const Case cases[] = {
      {"a", {'a', 0}, "A", 0},
      {"A", {'A', 0}, "A", 0},
      {"z", {'z', 0}, "Z", 0},
      {"Esc", {27, 1}, " ", -1},
      {"Enter", {13, 28}, " ", 0},
      {"Tab", {9, 15}, " ", 0},
      {"Backspace", {8, 14}, " ", 0},
      {"cursor key", {0, scan::kDown}, " ", 0},
      {"grey cursor key", {224, scan::kDown}, " ", 0},
      {"code 31", {31, 0}, " ", 0},
      {"digit", {'7', 0}, "7", 0},
      {"backquote", {'`', 0}, "`", 0},
      {"brace", {'{', 0}, "{", 0},
      {"a umlaut", {132, 0}, "\x84", 0},
      {"e acute", {130, 0}, "\x82", 0},
      {"code 255", {255, 0}, "\xff", 0},
  };
  for (const Case& c : cases) {
    con.results.esckey = 99;
    dev.press(c.key.ch, c.key.scan);
    con.single_key();
    EXPECT_EQ(con.results.answer, c.answer) << c.name;
    EXPECT_EQ(con.results.anscode, static_cast<std::uint8_t>(c.answer[0])) << c.name;
    EXPECT_EQ(con.results.esckey, c.esckey) << c.name;
  }
}

TEST_F(InputTest, SingleKeyShowsTheKeyAndMovesTwoRowsDown) {
  con.locate(8, 20);
  con.print("Choose ");
  dev.press(27);
  con.single_key();
  EXPECT_EQ(trimmed_row(con.screen(), 8), std::string(19, ' ') + "Choose");  // blank for Esc
  EXPECT_EQ(con.screen().cell(8, 27).code, ' ');
  EXPECT_EQ(con.row(), 10);
  EXPECT_EQ(con.column(), 1);
  EXPECT_EQ(con.current_line(), lines::kSingleKey);

  con.locate(12, 1);
  dev.type("q");
  con.single_key();
  EXPECT_EQ(trimmed_row(con.screen(), 12), "Q");
  EXPECT_EQ(con.screen().cell(12, 1).attr, 0x1F);  // shown in the screen colours
}

TEST_F(InputTest, SingleKeyWaitsOnTheUnderscore) {
  con.locate(3, 40);
  EXPECT_THROW(con.single_key(), platform::InputClosed);
  EXPECT_EQ(con.screen().cell(3, 40).code, '_');
  EXPECT_EQ(con.row(), 3);
  EXPECT_EQ(con.column(), 40);
  EXPECT_EQ(con.screen().attr(), 0x1F);
}

TEST_F(InputTest, PressAnyKey) {
  con.locate(5, 1);
  con.print("shown");
  dev.type("x");
  con.press_any_key();
  EXPECT_EQ(trimmed_row(con.screen(), 6), std::string(25, ' ') + "Press any key to continue X");
  EXPECT_EQ(text_at(con.screen(), 6, 26, 25), "Press any key to continue");
  EXPECT_EQ(con.screen().cell(6, 52).code, 'X');
  EXPECT_EQ(con.row(), 8);
  EXPECT_EQ(con.current_line(), lines::kSingleKey);
}

TEST_F(InputTest, PressAnyKeyAtRowStartLeavesAnEmptyRow) {
  con.locate(5, 1);
  EXPECT_THROW(con.press_any_key(), platform::InputClosed);
  EXPECT_EQ(trimmed_row(con.screen(), 5), "");
  EXPECT_EQ(con.screen().cell(6, 52).code, '_');
}

TEST_F(InputTest, EditorBackspaceOnEmptyChangesNothing) {
  dev.type("\b\b");
  EXPECT_FALSE(edit(4, 11));
  EXPECT_EQ(trimmed_row(con.screen(), 4), std::string(10, ' ') + "_");
  EXPECT_EQ(con.results.edline, "");
  EXPECT_EQ(con.current_line(), lines::kEditorReadKey);
  // The cursor is moved back onto the underscore once a key is there; while the editor
  // waits it is shown there already.
  EXPECT_EQ(con.column(), 12);
  EXPECT_EQ(dev.cursor_while_waiting(), std::make_pair(4, 11));
}

TEST_F(InputTest, EditorThreeCharactersAndThreeBackspaces) {
  dev.type("abc\b\b\b");
  EXPECT_FALSE(edit(4, 11));
  EXPECT_EQ(con.results.edline, "");
  EXPECT_EQ(con.results.edcol, 11);
  EXPECT_EQ(trimmed_row(con.screen(), 4), std::string(10, ' ') + "_");
  EXPECT_EQ(dev.cursor_while_waiting(), std::make_pair(4, 11));
}

TEST_F(InputTest, EditorBackspaceErasesTheLastCharacter) {
  dev.type("abc\b");
  EXPECT_FALSE(edit(4, 1));
  EXPECT_EQ(con.results.edline, "ab");
  EXPECT_EQ(trimmed_row(con.screen(), 4), "ab_");
  EXPECT_EQ(dev.cursor_while_waiting(), std::make_pair(4, 3));
}

// Whole edits: the keys, what the editor returns and what the row shows afterwards.
struct EditCase {
  const char* name;
  std::string keys;  // ordinary keys; "\x01" marks a cursor-up key (0, 72)
  std::string edline;
  int edcode;
  std::string row_text;
};

// Keeps the test names that ctest lists short.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class Edit : public InputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edit, EndsAndShows) {
  const EditCase& c = GetParam();
  con.locate(9, 1);
  for (char k : c.keys) {
    if (k == '\x01') {
      dev.extended(scan::kUp);
    } else {
      dev.press(static_cast<std::uint8_t>(k));
    }
  }
  dev.type("!");  // a key after the end of the edit, never read
  ASSERT_TRUE(edit(9, 1));
  EXPECT_EQ(con.results.edline, c.edline);
  EXPECT_EQ(con.results.edcode, c.edcode);
  EXPECT_EQ(con.results.edcol, 1);
  EXPECT_EQ(trimmed_row(con.screen(), 9), c.row_text);
  EXPECT_EQ(con.row(), 10);
  EXPECT_EQ(con.column(), 1);
  EXPECT_EQ(con.current_line(), lines::kEditorEnd);
  EXPECT_EQ(dev.keys_left(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    LineEditor, Edit,
    ::testing::Values(
        EditCase{"enter_on_empty", "\r", "", 13, ""},
        EditCase{"enter", "b:data.txt\r", "b:data.txt", 13, "b:data.txt"},
        EditCase{"esc_keeps_text", "abc\x1b", "abc", 27, "abc"},
        EditCase{"ctrl_g", "a\x07z\r", "a\x07z", 13, "a~z"},
        EditCase{"tab", "a\tz\r", "a\tz", 13, "a z"},
        EditCase{"other_control_code", "\x02\r", "\x02", 13, ""},
        EditCase{"high_codes", "\x84\xe1\xff\r", "\x84\xe1\xff", 13, "\x84\xe1\xff"},
        // A cursor key shows one blank and stores two bytes; Backspace takes back one.
        EditCase{"cursor_key", "\x01x\r", std::string("\0\x48x", 3), 13, " x"},
        EditCase{"cursor_key_then_backspace", "\x01\b\r", std::string(1, '\0'), 13, ""},
        EditCase{"cursor_key_backspace_char", "\x01\bq\r", std::string("\0q", 2), 13, "q"},
        // The byte a second Backspace takes has no cell: the cursor stays where the edit began.
        EditCase{"cursor_key_then_two_backspaces", "\x01\b\b\r", "", 13, ""},
        EditCase{"cursor_key_then_three_backspaces", "\x01\b\b\b\r", "", 13, ""},
        EditCase{"limit_78", std::string(78, 'k'), std::string(78, 'k'), 'k', std::string(78, 'k')},
        EditCase{"limit_79_with_extended", std::string(77, 'k') + "\x01",
                 std::string(77, 'k') + std::string("\0\x48", 2), 0, std::string(77, 'k')},
        EditCase{"backspace_then_limit", "ab\b" + std::string(77, 'k'), "a" + std::string(77, 'k'),
                 'k', "a" + std::string(77, 'k')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, EditorPromptAndEditOnOneRow) {
  con.locate(9, 1);
  con.print("Name ");
  dev.type("ab\r");
  ASSERT_TRUE(edit(9, 6));
  EXPECT_EQ(con.results.edcol, 6);
  EXPECT_EQ(trimmed_row(con.screen(), 9), "Name ab");
  EXPECT_EQ(con.row(), 10);
  EXPECT_EQ(con.column(), 1);
}

TEST_F(InputTest, BackspaceNeverErasesThePromptBeforeTheEdit) {
  con.locate(9, 1);
  con.print("Name:");
  dev.extended(scan::kUp);
  dev.type("\b\bz\r");
  ASSERT_TRUE(edit(9, 6));
  EXPECT_EQ(con.results.edline, "z");
  EXPECT_EQ(trimmed_row(con.screen(), 9), "Name:z");
}

// An edit that reaches column 80 goes on at column 1 of the next row, scrolling at row 25, as a
// DOS input line does, and Backspace goes back over the row boundary.
struct WrapCase {
  const char* name;
  int row;
  int col;
  std::string keys;
  std::string edline;
  // The rows around the edit afterwards, from row `first` on (the screen may have scrolled).
  int first;
  std::vector<std::string> rows;
  int end_row;  // where the editor leaves the cursor, in column 1
};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.name;
}

class Wrap : public InputTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrap, TheEditRunsOnToTheNextRow) {
  const WrapCase& c = GetParam();
  con.locate(c.row - 1, 1);
  con.print("above");
  con.locate(c.row, 1);
  con.print(std::string(static_cast<std::size_t>(c.col - 1), '>'));
  dev.type(c.keys);
  ASSERT_TRUE(edit(c.row, c.col));
  EXPECT_EQ(con.results.edline, c.edline);
  EXPECT_EQ(con.results.edcol, c.col);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const int r = c.first + static_cast<int>(i);
    EXPECT_EQ(trimmed_row(con.screen(), r), c.rows[i]) << "row " << r;
  }
  EXPECT_EQ(con.row(), c.end_row);
  EXPECT_EQ(con.column(), 1);
}

const std::string k70 = std::string(35, 'a') + std::string(35, 'b');
const std::string kPrompt44(44, '>');

INSTANTIATE_TEST_SUITE_P(
    LineEditor, Wrap,
    ::testing::Values(
        WrapCase{"seventy_from_column_45",
                 3,
                 45,
                 k70 + "\r",
                 k70,
                 2,
                 {"above", kPrompt44 + std::string(35, 'a') + "b", std::string(34, 'b'), ""},
                 5},
        WrapCase{"backspace_over_the_row_boundary",
                 3,
                 45,
                 k70.substr(0, 37) + "\b\b\bxyz\r",
                 k70.substr(0, 34) + "xyz",
                 2,
                 {"above", kPrompt44 + std::string(34, 'a') + "xy", "z", ""},
                 5},
        WrapCase{"backspace_back_to_the_start",
                 3,
                 45,
                 std::string(40, 'q') + std::string(45, '\b') + "ok\r",
                 "ok",
                 2,
                 {"above", kPrompt44 + "ok", ""},
                 4},
        WrapCase{"the_limit_from_column_80",
                 3,
                 80,
                 std::string(78, 'm'),
                 std::string(78, 'm'),
                 2,
                 {"above", std::string(79, '>') + "m", std::string(77, 'm'), ""},
                 5},
        // At the bottom the screen scrolls up a row for the rest of the name, and once more
        // when the edit ends its line.
        WrapCase{"scrolls_at_row_25",
                 25,
                 45,
                 k70 + "\r",
                 k70,
                 22,
                 {"above", kPrompt44 + std::string(35, 'a') + "b", std::string(34, 'b'), ""},
                 25},
        WrapCase{"backspace_after_the_scroll",
                 25,
                 45,
                 k70.substr(0, 38) + "\b\b\b!\r",
                 k70.substr(0, 35) + "!",
                 22,
                 {"above", kPrompt44 + std::string(35, 'a') + "!", "", ""},
                 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, EditorStaysOnItsRowFromColumnOne) {
  dev.type(std::string(78, 'w'));
  ASSERT_TRUE(edit(3, 1));
  EXPECT_EQ(trimmed_row(con.screen(), 3), std::string(78, 'w'));
  EXPECT_EQ(trimmed_row(con.screen(), 4), "");
  EXPECT_EQ(con.row(), 4);
}

TEST_F(InputTest, EditorDrawsInTheScreenColours) {
  con.screen().set_attr(0x07);
  dev.type("a\r");
  ASSERT_TRUE(edit(2, 1));
  EXPECT_EQ(con.screen().cell(2, 1).attr, 0x1F);
}

TEST_F(InputTest, EditorReadsWhenAKeyIsThere) {
  // Polls that find nothing are followed by a wait; the key strings are the same.
  dev.idle(2);
  dev.type("a");
  dev.idle();
  dev.press(224, scan::kRight);
  dev.idle();
  dev.type("\r");
  ASSERT_TRUE(edit(2, 1));
  EXPECT_EQ(con.results.edline, std::string("a\0\x4d", 3));
}

TEST_F(InputTest, CtrlBreakWhileEditingEndsTheProgram) {
  dev.type("ab");
  dev.break_key();
  try {
    edit(2, 1);
    ADD_FAILURE() << "the edit went on after Ctrl+Break";
  } catch (const EndProgram& end) {
    EXPECT_EQ(end.status, kBreakStatus);
  }
}

TEST_F(InputTest, UpperCaseEdline) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c :
       {Case{"b:data.txt", "B:DATA.TXT"}, Case{"", ""}, Case{"a1_-.,;z{`@[", "A1_-.,;Z{`@["},
        Case{"\x84\x94\x81\x82\xa4", "\x84\x94\x81\x82\xa4"},
        Case{std::string("x\0y", 3), std::string("X\0Y", 3)}}) {
    con.results.edline = c.in;
    con.upper_case_edline();
    EXPECT_EQ(con.results.edline, c.out) << c.in;
  }
  EXPECT_EQ(con.current_line(), lines::kUpperCaseEdline);
}

}  // namespace
}  // namespace tarnwell::console
