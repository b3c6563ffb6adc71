// The test-strings screen on a scripted console: the option screen, the four sources, the
// record count, the three listings of every record and the timer's count of both passes.
#include "teststrings/teststrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/clocks.h"
#include "support/headless_device.h"
#include "support/transformed.h"

namespace tarnwell::teststrings {
namespace {

using console::text_at;
using console::trimmed_row;
using testing::blanks;
using testing::StillClock;

constexpr char kEsc = 27;

// Ends in a space because the answer is typed right behind it. row() drops trailing blanks, so a
// test of the bare prompt must leave that space out.
const std::string kCountPrompt = blanks(15) + "Number of records to encrypt - 10 or less ";
const std::string kRecordPrompt =
    "Enter record  1 - maximum 78 chars - press Esc to end keyboard input";
const std::string kPause = blanks(25) + "Press any key to continue _";

// What the engine gives for `clear` as one stream from a restart.
std::string stream_of(const cipher::KeySchedule& ks, const std::string& clear) {
  // Starts from a restart each time. For the cipher text of a later record, pass all the records
  // joined and cut its part out of the result.
  return testing::transformed(ks, std::string_view(clear));
}

// Holds one scripted console with the key schedule, cipher state and timer that the screen works
// on. A test types its keys first and then calls run(). The screen asks for keys until the script
// is empty, so most tests expect false and look at the screen as it stood at that last wait.
class TestStrings : public ::testing::Test {
 protected:
  // Runs the screen on the keys typed so far; true when it returned to the menu, false when
  // the script ran out while it still waited for a key.
  bool run() {
    // Only the end of the script is caught; any other exception leaves the test and fails it.
    try {
      test_strings(con, ks, cs, timer, clock);
      return true;
    } catch (const platform::InputClosed&) {
      return false;
    }
  }

  std::string row(int r) const { return trimmed_row(con.screen(), r); }
  // `length` cells from column 1 of row r on, running on into the rows below.
  std::string cells(int r, std::size_t length) const {
    // The screen is 80 columns wide, so 96 cells are 80 from row r and 16 from the row below.
    // Nothing is trimmed, which matters for cipher text that may end in blanks.
    std::string text;
    for (; text.size() < length; ++r) {
      text += text_at(con.screen(), r, 1,
                      static_cast<int>(std::min<std::size_t>(80, length - text.size())));
    }
    return text;
  }

  // Must be declared before con, which is built on it.
  testing::HeadlessDevice dev;
  console::Console con{dev};
  cipher::KeySchedule ks = cipher::schedule_for("0123abcd");
  cipher::CipherState cs;
  files::Timer timer;
  StillClock clock;
};

TEST_F(TestStrings, OptionScreenLayout) {
  ASSERT_FALSE(run());
  const std::vector<std::string> want = {
      "",
      blanks(25) + "ENCRYPT & DECRYPT TEST STRINGS",
      "",
      blanks(20) + "A String of characters with ASCII codes 32 to 127",
      blanks(20) + "B String of characters with ASCII codes  0 to 127",
      blanks(20) + "C String of 100 character _",
      blanks(20) + "D String of characters entered from keyboard",
      "",
      blanks(26) + "Press Esc to return to MENU",
      "",
      blanks(30) + "Enter Option Letter _",
  };
  for (int r = 1; r <= 25; ++r) {
    // Rows 12 to 25 must be empty as well, so anything left over below the prompt fails the test.
    EXPECT_EQ(row(r), r <= 11 ? want[r - 1] : "") << "row " << r;
  }
  EXPECT_EQ(con.row(), 11);
  // 30 blanks and the 20 characters of the prompt with its space put the cursor in column 51.
  EXPECT_EQ(con.column(), 51);
}

TEST_F(TestStrings, EscAtTheOptionPromptReturnsToTheMenu) {
  dev.type(std::string(1, kEsc));
  ASSERT_TRUE(run());
  EXPECT_EQ(con.current_line(), lines::kTestStringsBack);
}

TEST_F(TestStrings, OtherKeysRedrawTheOptionScreen) {
  // The script runs out at the option prompt again, which shows that none of these keys left the
  // screen or started a source.
  dev.type("Z\r5 ");
  dev.extended(platform::scan::kUp);
  ASSERT_FALSE(run());
  EXPECT_EQ(row(11), blanks(30) + "Enter Option Letter _");
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), "");
}

TEST(RecordCount, FirstFieldRoundedHalfToEvenWithinOneToTen) {
  struct Case {
    const char* typed;
    std::optional<int> count;
  };
  // Halves go to the even neighbour: 3.5 gives 4, 2.5 gives 2, and 10.5 gives 10 and so is still
  // allowed, while 0.5 gives 0 and is refused. "&HA" is read as hex, "2,7" counts up to the comma,
  // and "4 apples" up to the first character that is not part of the number.
  const Case cases[] = {
      {"0", std::nullopt},
      {"11", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"3.5", 4},
      {"10.5", 10},
      {" 7", 7},
      {"&HA", 10},
      {"2,7", 2},
      {"1", 1},
      {"10", 10},
      {"0.5", std::nullopt},
      {"1.5", 2},
      {"2.5", 2},
      {"-3", std::nullopt},
      {"99999", std::nullopt},
      {"1e30", std::nullopt},
      {"&HFFFF", std::nullopt},
      {"4 apples", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_count(c.typed), c.count) << '"' << c.typed << '"';
  }
}

TEST_F(TestStrings, BadRecordCountsAskAgainOnTheNextRow) {
  // Four bad answers, the last of them empty, take rows 13 to 16; the fifth prompt is left waiting
  // on row 17.
  dev.type("a0\r11\rabc\r\r");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(13), kCountPrompt + "0");
  EXPECT_EQ(row(14), kCountPrompt + "11");
  EXPECT_EQ(row(15), kCountPrompt + "abc");
  EXPECT_EQ(row(16), blanks(15) + "Number of records to encrypt - 10 or less");
  EXPECT_EQ(row(17), blanks(15) + "Number of records to encrypt - 10 or less");
  EXPECT_EQ(con.row(), 17);
  EXPECT_EQ(con.column(), 58);
}

TEST_F(TestStrings, RecordCountDecidesHowManyRecordsAreShown) {
  struct Case {
    const char* typed;
    int records;
  };
  for (const Case c :
       {Case{"3.5", 4}, Case{"10.5", 10}, Case{" 7", 7}, Case{"&HA", 10}, Case{"2,7", 2}}) {
    SCOPED_TRACE(c.typed);
    // Each case has its own device, console and cipher state, so nothing carries over from the
    // count before.
    testing::HeadlessDevice device;
    console::Console console{device};
    cipher::CipherState state;
    // Source C with "*" as the fill character gives records of 100 characters, two screen rows
    // each.
    device.type("C*");
    device.type(c.typed);
    device.type("\r");
    EXPECT_THROW(test_strings(console, ks, state, timer, clock), platform::InputClosed);
    // At the pause, four rows below the last record's deciphered header.
    int pause = 0;
    // The row of the pause depends on the number of records and on scrolling, so it is searched
    // for.
    for (int r = 1; r <= 25; ++r) {
      if (trimmed_row(console.screen(), r) == kPause)
        pause = r;
    }
    // Also fails when no pause was found, and keeps the row number below at 1 or more.
    ASSERT_GT(pause, 4);
    char header[40];
    std::snprintf(header, sizeof header, "Rec No %2d Decrypt Clear Text", c.records);
    // Between this header and the pause lie the two rows of the record and one empty row.
    EXPECT_EQ(trimmed_row(console.screen(), pause - 4), header);
  }
}

// Two records of source A as one stream: the second is enciphered with the stream positions
// after the first's 96, and both come back.
TEST_F(TestStrings, SourceAShowsClearCipherAndDecipheredTextOfOneStream) {
  dev.type("a2\r");
  ASSERT_FALSE(run());  // at the pause
  const std::string clear = code_range_record(32);
  ASSERT_EQ(clear.size(), 96u);
  // Both records go in joined, since a second record enciphered from a restart would give the same
  // bytes as the first and hide a lost position.
  const std::string stream = stream_of(ks, clear + clear);

  EXPECT_EQ(row(1), "Rec No  1 Clear Text");
  EXPECT_EQ(cells(2, 96), clear);
  EXPECT_EQ(row(4), "Rec No  2 Clear Text");
  EXPECT_EQ(cells(5, 96), clear);
  EXPECT_EQ(row(7), "Rec No  1 Cipher Text");
  EXPECT_EQ(cells(8, 96), stream.substr(0, 96));
  EXPECT_EQ(row(10), "Rec No  2 Cipher Text");
  EXPECT_EQ(cells(11, 96), stream.substr(96));
  EXPECT_EQ(row(13), "Rec No  1 Decrypt Clear Text");
  EXPECT_EQ(cells(14, 96), clear);
  EXPECT_EQ(row(16), "Rec No  2 Decrypt Clear Text");
  EXPECT_EQ(cells(17, 96), clear);
  EXPECT_EQ(row(19), "");
  EXPECT_EQ(row(20), kPause);
  // The reference helper sets this field to 1 to ask for a restart; after both passes no such
  // request may be left.
  EXPECT_EQ(cs.ctrset, 0);
}

TEST_F(TestStrings, SourceBRecordHoldsCodeSevenTwice) {
  const std::string record = code_range_record(0);
  // 128 codes from 0 to 127 and the second 7 make 129.
  ASSERT_EQ(record.size(), 129u);
  // The length is given because the string begins with a zero byte.
  EXPECT_EQ(record.substr(0, 10), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x07\x08", 10));
  EXPECT_EQ(record.back(), '\x7f');

  dev.type("b1\r");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(1), "Rec No  1 Clear Text");
  EXPECT_EQ(cells(2, 129), record);
  // 129 characters fill one row and 49 cells of the next, so the headers stand three rows apart.
  EXPECT_EQ(row(4), "Rec No  1 Cipher Text");
  EXPECT_EQ(cells(5, 129), stream_of(ks, record));
  EXPECT_EQ(cells(8, 129), record);
}

TEST_F(TestStrings, SourceCAsksForTheFillCharacterBelowTheOptionPrompt) {
  dev.type("cx");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(13), blanks(30) + "Enter character X");
  // The expected text loses its last space, as row() trims the screen's.
  EXPECT_EQ(row(15), kCountPrompt.substr(0, kCountPrompt.size() - 1));
  EXPECT_EQ(con.row(), 15);
}

TEST_F(TestStrings, SourceCRecordIsOneHundredFillCharacters) {
  struct Case {
    char key;
    char fill;
  };
  // A small letter becomes a capital and a tab becomes a space; a sign and a byte above 127 stay
  // as they are.
  for (const Case c : {Case{'x', 'X'}, Case{'\t', ' '}, Case{'%', '%'}, Case{'\xe9', '\xe9'}}) {
    // Shows the key as a number, since a tab would not be seen in the message; the step through
    // unsigned char makes \xe9 show as 233 and not as a negative number.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.key)));
    testing::HeadlessDevice device;
    console::Console console{device};
    cipher::CipherState state;
    device.type(std::string("C") + c.key + "1\r");
    EXPECT_THROW(test_strings(console, ks, state, timer, clock), platform::InputClosed);
    const std::string want(100, c.fill);
    EXPECT_EQ(text_at(console.screen(), 2, 1, 80) + text_at(console.screen(), 3, 1, 20), want);
    // Header and two text rows for the clear text, then the same for the cipher text, put the
    // deciphered record on rows 8 and 9.
    EXPECT_EQ(text_at(console.screen(), 8, 1, 80) + text_at(console.screen(), 9, 1, 20), want);
  }
}

TEST_F(TestStrings, EscAtTheFillPromptRedrawsTheOptionScreen) {
  dev.type("c");
  dev.type(std::string(1, kEsc));
  ASSERT_FALSE(run());
  EXPECT_EQ(row(11), blanks(30) + "Enter Option Letter _");
  EXPECT_EQ(row(13), "");
}

TEST_F(TestStrings, SourceDPromptsFromRowOneWithoutACount) {
  dev.type("d");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(1), kRecordPrompt);
  // Pins the length of the prompt, in which the record number takes two columns.
  EXPECT_EQ(row(1).size(), 68u);
  EXPECT_EQ(row(2), "_");
  EXPECT_EQ(con.current_line(), lines::kEditorReadKey);
}

// The prompt and input rows of a finished record make way for its clear text, and the next
// prompt follows below it.
TEST_F(TestStrings, SourceDReplacesThePromptRowsByTheRecord) {
  dev.type("dhello\r");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(1), "Rec No  1 Clear Text");
  EXPECT_EQ(row(2), "hello");
  EXPECT_EQ(row(3), "Enter record  2 - maximum 78 chars - press Esc to end keyboard input");
  EXPECT_EQ(row(4), "_");
  EXPECT_EQ(row(5), "");
}

TEST_F(TestStrings, SourceDEscDropsTheRecordBeingTyped) {
  // "hello" is finished with Enter; "wor" is still open when Esc comes and must appear in none of
  // the listings.
  dev.type("dhello\rwor");
  dev.type(std::string(1, kEsc));
  ASSERT_FALSE(run());
  const std::vector<std::string> want = {
      "Rec No  1 Clear Text",
      "hello",
      "Rec No  1 Cipher Text",
      "",
      "Rec No  1 Decrypt Clear Text",
      "hello",
      "",
      kPause,
  };
  for (int r = 1; r <= 25; ++r) {
    // Cipher bytes can be blanks, which row() would trim, so this row is compared cell by cell
    // after the loop.
    if (r == 4)
      continue;  // the cipher text, below
    EXPECT_EQ(row(r), r <= 8 ? want[r - 1] : "") << "row " << r;
  }
  EXPECT_EQ(text_at(con.screen(), 4, 1, 5), stream_of(ks, "hello"));
}

TEST_F(TestStrings, SourceDEscAtTheFirstPromptLeavesNoRecords) {
  dev.type("d");
  dev.type(std::string(1, kEsc));
  ASSERT_FALSE(run());
  // With no records there are no headers, but the empty row before the pause is still there.
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(row(r), r == 2 ? kPause : "") << "row " << r;
}

TEST_F(TestStrings, SourceDEmptyRecordShowsEmptyRows) {
  // Enter alone finishes a record of length zero. It counts, unlike one left with Esc, and gets
  // its header and an empty row in all three listings.
  dev.type("d\r");
  dev.type(std::string(1, kEsc));
  ASSERT_FALSE(run());
  const std::vector<std::string> want = {
      "Rec No  1 Clear Text",
      "",
      "Rec No  1 Cipher Text",
      "",
      "Rec No  1 Decrypt Clear Text",
      "",
      "",
      kPause,
  };
  for (int r = 1; r <= 8; ++r)
    EXPECT_EQ(row(r), want[r - 1]) << "row " << r;
}

TEST_F(TestStrings, SourceDRecordEndsByItselfAtSeventyEightCharacters) {
  // No Enter is typed. The Esc must therefore arrive at the second prompt; had the first record
  // still been open, Esc would have dropped it.
  dev.type("d" + std::string(78, 'a'));
  dev.type(std::string(1, kEsc));
  ASSERT_FALSE(run());
  EXPECT_EQ(row(1), "Rec No  1 Clear Text");
  EXPECT_EQ(row(2), std::string(78, 'a'));
  EXPECT_EQ(row(3), "Rec No  1 Cipher Text");
  EXPECT_EQ(row(5), "Rec No  1 Decrypt Clear Text");
}

TEST_F(TestStrings, SourceDEndsByItselfAfterTenRecords) {
  dev.type("d");
  for (int i = 1; i <= 10; ++i)
    dev.type("r" + std::to_string(i) + "\r");
  // No Esc was typed either, so the tenth record alone must have ended the input.
  ASSERT_FALSE(run());  // at the pause: no eleventh prompt was shown
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(row(r).find("Enter record"), std::string::npos);
  // The three listings take 60 rows, and the empty row and the pause make 62. The screen has
  // scrolled by 37, which brings row 57, the header of record 9, to row 20.
  EXPECT_EQ(row(20), "Rec No  9 Decrypt Clear Text");
  // The number is right-aligned in two columns, so 9 has a blank before it.
  EXPECT_EQ(text_at(con.screen(), 20, 8, 2), " 9");
  EXPECT_EQ(row(21), "r9");
  EXPECT_EQ(row(22), "Rec No 10 Decrypt Clear Text");
  EXPECT_EQ(text_at(con.screen(), 22, 8, 2), "10");
  EXPECT_EQ(row(23), "r10");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), kPause);
}

TEST_F(TestStrings, AfterThePauseTheOptionScreenComesAgain) {
  // The space after Enter answers the pause.
  dev.type("a1\r ");
  ASSERT_FALSE(run());
  EXPECT_EQ(row(2), blanks(25) + "ENCRYPT & DECRYPT TEST STRINGS");
  EXPECT_EQ(row(11), blanks(30) + "Enter Option Letter _");
}

// Both passes count: three records of 100 characters add 600 characters.
TEST_F(TestStrings, TimerCountsTheCharactersOfBothPasses) {
  timer.timeron = true;
  dev.type("cy3\r");
  ASSERT_FALSE(run());  // at the pause, after the statistics
  console::Mask chars("    Total characters ##,###,###,###    ");
  console::Mask rate("    Characters per second  ####,###");
  // The rate expected is 600 as well, the figure that one second would give.
  const std::string want = chars.format(600) + rate.format(600);
  int found = 0;
  for (int r = 1; r <= 25; ++r) {
    if (row(r).rfind("    Total characters", 0) == 0)
      found = r;
  }
  // Stops here when the row is missing, so that found - 1 below is not taken from zero.
  ASSERT_NE(found, 0);
  EXPECT_EQ(text_at(con.screen(), found, 1, static_cast<int>(want.size())), want);
  EXPECT_EQ(row(found - 1).rfind("    Total time  0 hours  0 minutes ", 0), 0u);
  EXPECT_EQ(timer.totchars, 0);  // the statistics zero the counters
}

TEST_F(TestStrings, TimerOffShowsNoStatistics) {
  dev.type("cy3\r");
  ASSERT_FALSE(run());
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(row(r).find("Total"), std::string::npos);
  // With the timer off the passes must not be counted at all, and not merely left unshown.
  EXPECT_EQ(timer.totchars, 0);
}

}  // namespace
}  // namespace tarnwell::teststrings
