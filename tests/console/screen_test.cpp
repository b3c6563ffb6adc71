// The screen model: where text lands, when rows wrap and scroll, the pending state at the
// bottom right, and the stream a text sink receives.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/runtime_error.h"

namespace tarnwell::console {
namespace {

// Coordinates count from 1: rows 1 to 25, columns 1 to 80. The defaulted comparison lets EXPECT_EQ
// check row and column in one go.
struct Pos {
  int row;
  int col;
  friend bool operator==(const Pos&, const Pos&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Pos.
// Without it a failed comparison would print raw bytes instead of "(5,60)".
void PrintTo(const Pos& p, std::ostream* os) {
  *os << "(" << p.row << "," << p.col << ")";
}

// This is the logical position, which differs from the grid's cursor while the screen is pending:
// after a write to the last cell it reads (25,1), but the grid still says (25,80).
Pos cursor(const Screen& s) {
  return {s.row(), s.column()};
}

// Where an item of `length` letters printed at (row, col) starts and where the cursor ends.
struct PlacementCase {
  const char* name;
  Pos at;
  int length;
  Pos first_char;
  Pos cursor_after;
};

// Keeps the test names that ctest lists short.
void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Only the first letter is an 'A', so finding it shows where the item started, while the cursor
// shows where it ended. A case needs a length of at least 1, because text[0] is overwritten.
TEST_P(Placement, FitRuleAndWrap) {
  const PlacementCase& c = GetParam();
  Screen s;
  s.locate(c.at.row, c.at.col);
  std::string text(c.length, 'x');
  text[0] = 'A';
  s.print_item(text);
  EXPECT_EQ(s.cell(c.first_char.row, c.first_char.col).code, 'A');
  EXPECT_EQ(cursor(s), c.cursor_after);
}

// From column 60 a row has 21 cells left. An item of 21 fits, and one of 22 or 30 moves whole to
// the next row. One of 96 is longer than any row, so moving would not help: it stays, puts 21
// letters on row 5 and 75 on row 6, and ends at column 76. The 100 letters at row 25 wrap once,
// and that scroll lifts their first letter to row 24.
INSTANTIATE_TEST_SUITE_P(
    Screen, Placement,
    ::testing::Values(PlacementCase{"fits_exactly", {10, 1}, 80, {10, 1}, {11, 1}},
                      PlacementCase{"thirty_at_sixty_moves", {5, 60}, 30, {6, 1}, {6, 31}},
                      PlacementCase{"ninety_six_at_sixty_stays", {5, 60}, 96, {5, 60}, {6, 76}},
                      PlacementCase{"twenty_one_at_sixty_fits", {5, 60}, 21, {5, 60}, {6, 1}},
                      PlacementCase{"twenty_two_at_sixty_moves", {5, 60}, 22, {6, 1}, {6, 23}},
                      PlacementCase{"long_text_at_row_25_scrolls", {25, 1}, 100, {24, 1}, {25, 21}},
                      PlacementCase{"last_cell_of_screen_pends", {25, 80}, 1, {25, 80}, {25, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 80th letter already takes the cursor to (11,1), so the line end moves on from there and row
// 11 stays blank.
TEST(Screen, FullRowThenEndLineLeavesNextRowEmpty) {
  Screen s;
  s.locate(10, 1);
  s.print_item(std::string(80, 'a'));
  s.end_line();
  EXPECT_EQ(trimmed_row(s, 10), std::string(80, 'a'));
  EXPECT_EQ(trimmed_row(s, 11), "");
  EXPECT_EQ(cursor(s), (Pos{12, 1}));
}

TEST(Screen, FullBottomRowThenEndLineScrollsTwice) {
  Screen s;
  s.locate(1, 1);
  s.print_item("row one");
  s.locate(3, 1);
  s.print_item("row three");
  s.locate(25, 1);
  // Filling the last cell only defers the scroll. The line end then performs the deferred scroll
  // and its own, so this row travels from 25 to 23.
  s.print_item(std::string(80, 'b'));
  // Pending: nothing has scrolled yet.
  EXPECT_TRUE(s.pending());
  EXPECT_EQ(trimmed_row(s, 25), std::string(80, 'b'));
  // While pending, the grid's cursor rests on the last cell written and not on the logical column
  // 1.
  EXPECT_EQ(s.grid().cursor_row, 25);
  EXPECT_EQ(s.grid().cursor_col, 80);
  s.end_line();
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(trimmed_row(s, 1), "row three");  // two scrolls: row 1 and row 2 are gone
  EXPECT_EQ(trimmed_row(s, 23), std::string(80, 'b'));
  EXPECT_EQ(trimmed_row(s, 24), "");
  EXPECT_EQ(trimmed_row(s, 25), "");
  EXPECT_EQ(cursor(s), (Pos{25, 1}));
}

// The counterpart of the full row: 79 blanks stop at column 80 without wrapping, so the line end
// advances a single row.
TEST(Screen, SeventyNineBlanksThenEndLineMovesOneRow) {
  Screen s;
  s.locate(7, 1);
  s.print_item(std::string(79, ' '));
  EXPECT_EQ(cursor(s), (Pos{7, 80}));
  s.end_line();
  EXPECT_EQ(cursor(s), (Pos{8, 1}));
}

TEST(Screen, PendingStateResolvesOnNextWriteAndEndsOnMove) {
  Screen s;
  s.locate(24, 1);
  s.print_item("above");
  // Ten digits from column 71 end exactly in column 80, which fits and leaves the screen pending.
  s.locate(25, 71);
  s.print_item("0123456789");
  ASSERT_TRUE(s.pending());
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 25);

  s.write("z");  // scrolls first, then writes at column 1 of row 25
  EXPECT_EQ(trimmed_row(s, 23), "above");
  EXPECT_EQ(text_at(s, 24, 71, 10), "0123456789");
  EXPECT_EQ(trimmed_row(s, 25), "z");
  EXPECT_EQ(cursor(s), (Pos{25, 2}));

  // Pending is set up a second time to show the other way out: locate drops the deferred scroll,
  // so "above" is still on row 23 afterwards.
  s.locate(25, 80);
  s.write("q");
  ASSERT_TRUE(s.pending());
  s.locate(25, 5);  // no scroll
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(trimmed_row(s, 23), "above");
  EXPECT_EQ(cursor(s), (Pos{25, 5}));
}

TEST(Screen, PendingItemOfEightyCharactersDoesNotScrollTwice) {
  // In the pending state the column reads 1, so an 80-character item fits: one scroll only.
  Screen s;
  s.locate(24, 1);
  s.print_item("marker");
  s.locate(25, 80);
  s.print_item("p");
  s.print_item(std::string(80, 'c'));
  // The marker started on row 24, so row 23 proves a single scroll; a second would have left it on
  // row 22.
  EXPECT_EQ(trimmed_row(s, 23), "marker");
  EXPECT_EQ(trimmed_row(s, 24), std::string(79, ' ') + "p");
  EXPECT_EQ(trimmed_row(s, 25), std::string(80, 'c'));
  EXPECT_TRUE(s.pending());
}

TEST(Screen, PrintBlanksCountsModuloEighty) {
  struct Case {
    int n;
    int next_col;
  };
  // Whole rows of blanks drop out: 85 leaves 5, so the letter lands in column 6, and 255 leaves
  // 15, so it lands in column 16. A count of 80 leaves none, and a negative count prints none. The
  // letter is looked for on row 3, so a wrap would fail too.
  for (const Case c : {Case{0, 1}, Case{25, 26}, Case{79, 80}, Case{80, 1}, Case{85, 6},
                       Case{255, 16}, Case{-3, 1}}) {
    Screen s;
    s.locate(3, 1);
    s.print_blanks(c.n);
    s.print_item("t");
    EXPECT_EQ(s.cell(3, c.next_col).code, 't') << "n = " << c.n;
  }
}

// A printed item of 15 would have moved whole to row 5 and ended at column 16. Blanks are split at
// the row's edge instead.
TEST(Screen, PrintBlanksHasNoFitRule) {
  Screen s;
  s.locate(4, 70);
  s.print_blanks(15);
  EXPECT_EQ(cursor(s), (Pos{5, 5}));  // 11 blanks on row 4, 4 on row 5
}

TEST(Screen, TabToColumn) {
  struct Case {
    int from_col;
    int tab;
    Pos next;
  };
  // The expected columns follow from two reductions. Tabs above 256 start again at 1, so 257 means
  // column 1, while 256 is kept; then whole rows of 80 come off, so 110 becomes 30 and 256 becomes
  // 16. Zero counts as column 1. A target left of the cursor is taken on the next row, and one
  // equal to the cursor's column stays put.
  for (const Case c :
       {Case{1, 30, {6, 30}}, Case{40, 30, {7, 30}}, Case{30, 30, {6, 30}}, Case{1, 110, {6, 30}},
        Case{10, 0, {7, 1}}, Case{10, 257, {7, 1}}, Case{1, 80, {6, 80}}, Case{5, 256, {6, 16}}}) {
    Screen s;
    s.locate(6, c.from_col);
    s.tab(c.tab);
    EXPECT_EQ(cursor(s), c.next) << "tab " << c.tab << " from column " << c.from_col;
  }
}

// Unlike locate, a tab carries out the deferred scroll, which is why the "x" ends up on row 24.
// The target is measured from column 1, so column 5 lies ahead and no further row is used.
TEST(Screen, TabFromPendingStateWritesFromColumnOne) {
  Screen s;
  s.locate(25, 80);
  s.write("x");
  s.tab(5);
  EXPECT_EQ(trimmed_row(s, 24), std::string(79, ' ') + "x");
  EXPECT_EQ(cursor(s), (Pos{25, 5}));
}

TEST(Screen, ControlCodesOnlyFillCells) {
  Screen s;
  s.locate(2, 10);
  // The initializer list keeps the final zero byte as a character; a plain C string literal would
  // end there and only three cells would be written.
  s.print_item(std::string{'\x07', '\x0A', '\x0D', '\x00'});
  EXPECT_EQ(s.cell(2, 10).code, 7);
  EXPECT_EQ(s.cell(2, 11).code, 10);
  EXPECT_EQ(s.cell(2, 12).code, 13);
  EXPECT_EQ(s.cell(2, 13).code, 0);
  EXPECT_EQ(cursor(s), (Pos{2, 14}));
}

TEST(Screen, AttributeOfWritesClearAndScroll) {
  Screen s;
  s.set_attr(0x1F);
  s.print_item("a");
  s.set_attr(0x42);
  s.print_item("b");
  EXPECT_EQ(s.cell(1, 1).attr, 0x1F);
  EXPECT_EQ(s.cell(1, 2).attr, 0x42);
  EXPECT_EQ(s.cell(1, 3).attr, 7);  // never written
  s.set_attr(0x30);
  s.scroll();
  // The row that a scroll brings in takes the current attribute, while rows that move up keep
  // theirs: row 24 is the old row 25, still with 7.
  EXPECT_EQ(s.cell(25, 40).attr, 0x30);
  EXPECT_EQ(s.cell(24, 40).attr, 7);
  s.set_attr(0x15);
  s.clear();
  EXPECT_EQ(cursor(s), (Pos{1, 1}));
  for (const Cell& c : s.grid().cells)
    ASSERT_EQ(c, (Cell{' ', 0x15}));
}

TEST(Screen, EraseBackCrossesRowsAndPendingState) {
  Screen s;
  s.locate(4, 80);
  // The "a" fills (4,80) and the "b" wraps to (5,1), so the two erasures have to step back over
  // the row boundary.
  s.write("ab");
  s.erase_back();
  EXPECT_EQ(cursor(s), (Pos{5, 1}));
  EXPECT_EQ(s.cell(5, 1).code, ' ');
  s.erase_back();
  EXPECT_EQ(cursor(s), (Pos{4, 80}));
  EXPECT_EQ(s.cell(4, 80).code, ' ');

  s.locate(25, 80);
  s.write("c");
  ASSERT_TRUE(s.pending());
  // Here the cell taken back is the one just written at (25,80), and the deferred scroll is
  // cancelled with it.
  s.erase_back();
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(s.cell(25, 80).code, ' ');
  EXPECT_EQ(s.grid().cursor_col, 80);

  s.locate(1, 1);
  s.erase_back();  // nowhere to go
  EXPECT_EQ(cursor(s), (Pos{1, 1}));
}

TEST(Screen, LocateOutsideScreenIsError5) {
  Screen s;
  for (const Pos p : {Pos{0, 1}, Pos{26, 1}, Pos{1, 0}, Pos{1, 81}})
    EXPECT_RUNTIME_ERROR(s.locate(p.row, p.col), platform::error::kIllegalFunctionCall)
        << p.row << "," << p.col;
}

TEST(Screen, GridCursorFollowsTheModel) {
  Screen s;
  s.locate(12, 33);
  s.print_item("abc");
  EXPECT_EQ(s.grid().cursor_row, 12);
  EXPECT_EQ(s.grid().cursor_col, 36);
  s.end_line();
  EXPECT_EQ(s.grid().cursor_row, 13);
  EXPECT_EQ(s.grid().cursor_col, 1);
}

// The stream a sink receives: every code written into a cell and a new row wherever the
// cursor goes on to one.
class RecordingSink : public platform::TextSink {
 public:
  void put(std::uint8_t code, int) override { text.push_back(static_cast<char>(code)); }
  void new_row() override { text.push_back('\n'); }
  std::string text;
};

TEST(ScreenStream, NewRowWhereverTheScreenGoesToANewRow) {
  struct Case {
    const char* name;
    int row;
    // A plain function pointer accepts only lambdas without captures, so the drawing code builds
    // its own strings instead of using `full`.
    void (*draw)(Screen&);
    std::string expected;
  };
  const std::string full(80, 'f');
  // A full row followed by a line end gives two new rows, one for the wrap and one for the line
  // end. On the bottom row the first is held back until the pending state is resolved.
  const Case cases[] = {
      {"full row then end line", 10,
       [](Screen& s) {
         s.print_item(std::string(80, 'f'));
         s.end_line();
       },
       full + "\n\n"},
      {"full bottom row then end line", 25,
       [](Screen& s) {
         s.print_item(std::string(80, 'f'));
         s.end_line();
       },
       full + "\n\n"},
      {"short text then end line", 10,
       [](Screen& s) {
         s.print_item("hi");
         s.end_line();
       },
       "hi\n"},
      {"fit rule moves the item", 10,
       [](Screen& s) {
         s.print_blanks(70);
         s.print_item("0123456789ab");
       },
       std::string(70, ' ') + "\n0123456789ab"},
      {"wrap inside a long item", 25, [](Screen& s) { s.print_item(std::string(81, 'f')); },
       full + "\nf"},
      {"pending resolved by the next item", 25,
       [](Screen& s) {
         s.print_item(std::string(80, 'f'));
         s.print_item("n");
       },
       full + "\nn"},
      {"blank lines", 3,
       [](Screen& s) {
         s.end_line();
         s.end_line();
       },
       "\n\n"},
      {"moving the cursor sends nothing", 3,
       [](Screen& s) {
         s.locate(20, 5);
         s.clear();
       },
       ""},
  };
  for (const Case& c : cases) {
    Screen s;
    s.locate(c.row, 1);
    RecordingSink sink;
    s.set_text_sink(&sink);
    c.draw(s);
    EXPECT_EQ(sink.text, c.expected) << c.name;
  }
}

TEST(Screen, KeyMaterialIsMarkedWhereverItIsWrittenAndGoesWithItsCells) {
  Screen screen;
  // Starting on row 2 leaves a row above for the marked cells to scroll into later.
  screen.end_line();
  screen.write("Old Keyword is ");
  {
    // Marking lasts for this guard's scope. The prefix fills columns 1 to 15, so the six marked
    // characters take columns 16 to 21 and the full stop lands unmarked in 22.
    const KeyMaterialCells key_material(screen);
    screen.write("A1B2");
    { const KeyMaterialCells nested(screen); }
    screen.write("C3");  // still marked after a nested guard has gone
  }
  screen.write(".");
  const auto marked = [&](int row, int col) { return screen.cell(row, col).key_material; };
  EXPECT_FALSE(marked(2, 15));
  for (int col = 16; col <= 21; ++col)
    EXPECT_TRUE(marked(2, col)) << col;
  EXPECT_FALSE(marked(2, 22));
  // A scroll carries the marks up with their cells; a taken-back cell loses its mark.
  screen.locate(25, 1);
  // A line end on the bottom row scrolls once, moving the keyword from row 2 to row 1.
  screen.end_line();
  EXPECT_TRUE(marked(1, 16));
  EXPECT_FALSE(marked(2, 16));
  screen.locate(1, 1);
  {
    const KeyMaterialCells key_material(screen);
    screen.write("X");
  }
  screen.erase_back();
  EXPECT_FALSE(marked(1, 1));
  screen.clear();
  for (const Cell& cell : screen.grid().cells)
    EXPECT_FALSE(cell.key_material);
}

}  // namespace
}  // namespace tarnwell::console
