// The keyword dialog on a scripted console: what each display choice shows and hides, the
// rules for an empty entry, the refusal loop and the full D display of one keyword.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/core.h"
#include "cipher/known_answers.h"
#include "console/console.h"
#include "shell/keywords.h"
#include "support/bytes.h"
#include "support/scripted_console.h"

namespace tarnwell::shell {
namespace {

using cipher::KeySchedule;
using cipher::schedule_for;

using testing::blanks;

constexpr int kFg = 15;
constexpr int kBg = 1;
constexpr std::uint8_t kShown = (kBg << 4) | kFg;
constexpr std::uint8_t kHidden = (kBg << 4) | kBg;
constexpr char kEsc = 27;

const std::string kChoiceRow = blanks(16) + "Press D for display of pointers and random numbers";
const std::string kOldKeywordLabel = blanks(25) + "Old Keyword is";
const std::string kEntryPrompt = blanks(16) + "Enter new 8 character (hex) Keyword";
const std::string kRefusal = blanks(16) + "You MUST enter 8 hex characters for Keyword";
const std::string kPause = blanks(25) + "Press any key to continue";

class KeywordDialog : public ::testing::Test, protected testing::ScriptedConsole {
 protected:
  KeywordDialog() {
    con.colours = {kFg, kBg};
    con.set_colours(kFg, kBg);
  }

  // Runs the dialog on the keys typed so far; true when it returned, false when the script
  // ran out while it still waited for a key.
  bool run() {
    try {
      keyword_dialog(con, keywords, ks);
      return true;
    } catch (const platform::InputClosed&) {
      return false;
    }
  }

  // The attribute of every cell of `length` from (r, c).
  void expect_attr(int r, int c, int length, std::uint8_t expected) const {
    for (int i = 0; i < length; ++i) {
      EXPECT_EQ(attr(r, c + i), expected) << "row " << r << " column " << c + i;
    }
  }

  Keywords keywords;
  KeySchedule ks;
};

void expect_schedule_of(const KeySchedule& ks, const std::string& keyword) {
  const KeySchedule want = schedule_for(keyword);
  EXPECT_EQ(ks.kwhex[0] + ks.kwhex[1] + ks.kwhex[2] + ks.kwhex[3],
            want.kwhex[0] + want.kwhex[1] + want.kwhex[2] + want.kwhex[3]);
  EXPECT_EQ(ks.loopptr[0], want.loopptr[0]);
  EXPECT_EQ(ks.loopptr[1], want.loopptr[1]);
  EXPECT_EQ(ks.loopptr[2], want.loopptr[2]);
  EXPECT_EQ(ks.rndseed, want.rndseed);
  EXPECT_EQ(ks.rndtab, want.rndtab);
}

TEST_F(KeywordDialog, VisibleChoiceLaysOutTheScreenAndBuildsTheSchedule) {
  dev.type("k");
  dev.type("0123abcd\r");
  dev.type("x");  // the pause at the end
  ASSERT_TRUE(run());

  const std::vector<std::string> want = {
      "",
      blanks(30) + "SELECT KEYWORD",
      "",
      blanks(16) + "Press Enter for NO visible display of Keyword OR",
      blanks(16) + "Press K for a visible display of Keyword only OR",
      kChoiceRow + " K",
      "",
      kOldKeywordLabel,
      "",
      kEntryPrompt + " 0123abcd",
      "",
      "",
      "",
      kPause + " X",
      "",
      "",
  };
  expect_screen(want);
  EXPECT_EQ(text_at(6, 68, 1), "K");
  EXPECT_EQ(text_at(10, 53, 8), "0123abcd");
  expect_attr(10, 53, 8, kShown);
  EXPECT_EQ(con.screen().row(), 16);

  EXPECT_EQ(keywords.keyword, "0123abcd");
  EXPECT_EQ(keywords.oldkeyword, "0123abcd");
  EXPECT_EQ(keywords.kwink, kFg);
  expect_schedule_of(ks, "0123abcd");
}

// Every key but K and D hides the keyword: one more blank row, and the old keyword and the
// typed characters take their cells in the background colour. (D shows it as K does; its
// listing is checked below.)
TEST_F(KeywordDialog, ChoiceDecidesWhetherKeywordTextIsVisible) {
  struct Case {
    char key;
    bool visible;
  };
  for (const Case c : {Case{'K', true}, Case{'k', true}, Case{'\r', false}, Case{kEsc, false},
                       Case{'x', false}, Case{' ', false}}) {
    SCOPED_TRACE(std::string("key code ") + std::to_string(c.key));
    testing::HeadlessDevice device;
    console::Console console{device};
    console.colours = {kFg, kBg};
    console.set_colours(kFg, kBg);
    Keywords kw;
    kw.oldkeyword = "11223344";
    KeySchedule schedule = schedule_for("11223344");
    device.type(std::string(1, c.key));
    device.type("55667788\r");
    EXPECT_THROW(keyword_dialog(console, kw, schedule), platform::InputClosed);  // at the pause

    const int old_row = c.visible ? 8 : 9;
    const std::uint8_t ink = c.visible ? kShown : kHidden;
    EXPECT_EQ(kw.kwink, c.visible ? kFg : kBg);
    EXPECT_EQ(console::text_at(console.screen(), old_row, 26, 18), "Old Keyword is    ");
    EXPECT_EQ(console::text_at(console.screen(), old_row, 44, 8), "11223344");
    EXPECT_EQ(console::text_at(console.screen(), old_row + 2, 17, 36),
              "Enter new 8 character (hex) Keyword ");
    EXPECT_EQ(console::text_at(console.screen(), old_row + 2, 53, 8), "55667788");
    for (int col = 44; col < 52; ++col)
      EXPECT_EQ(console.screen().cell(old_row, col).attr, ink);
    for (int col = 53; col < 61; ++col) {
      EXPECT_EQ(console.screen().cell(old_row + 2, col).attr, ink);
    }
    // Labels and prompts stay visible.
    EXPECT_EQ(console.screen().cell(old_row, 26).attr, kShown);
    EXPECT_EQ(console.screen().cell(old_row + 2, 17).attr, kShown);
    EXPECT_EQ(kw.keyword, "55667788");
  }
}

TEST_F(KeywordDialog, EnterWithoutAnOldKeywordIsRefusedAndAskedAgain) {
  dev.type("K");
  dev.type("\r");
  dev.type("ABCDEF01\r");
  dev.type(" ");
  ASSERT_TRUE(run());

  EXPECT_EQ(row(10), kEntryPrompt);
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), kRefusal);
  EXPECT_EQ(row(13), "");
  EXPECT_EQ(row(14), kEntryPrompt + " ABCDEF01");
  EXPECT_EQ(row(18), kPause);
  EXPECT_EQ(keywords.keyword, "ABCDEF01");
  expect_schedule_of(ks, "ABCDEF01");
}

TEST_F(KeywordDialog, EnterWithAnOldKeywordRebuildsThatKeyword) {
  keywords.oldkeyword = keywords.keyword = "0123abcd";
  ks = schedule_for("0123abcd");
  ks.rndtab[5] ^= 1;  // so that the rebuild shows
  dev.type("K");
  dev.type("\r");
  dev.type(" ");
  ASSERT_TRUE(run());

  EXPECT_EQ(row(8), kOldKeywordLabel + "    0123abcd");
  EXPECT_EQ(row(10), kEntryPrompt);
  EXPECT_EQ(row(14), kPause);
  EXPECT_EQ(keywords.keyword, "0123abcd");
  EXPECT_EQ(keywords.oldkeyword, "0123abcd");
  expect_schedule_of(ks, "0123abcd");
}

// A refused entry becomes the old keyword at once, so Enter alone submits it again; the
// schedule stays as it was until a keyword is accepted.
TEST_F(KeywordDialog, RefusedEntryBecomesTheOldKeywordAndLeavesTheScheduleAlone) {
  keywords.oldkeyword = keywords.keyword = "0123abcd";
  ks = schedule_for("0123abcd");
  dev.type("K");
  dev.type("123\r");
  dev.type("\r");
  ASSERT_FALSE(run());  // waiting for a third entry

  EXPECT_EQ(row(10), kEntryPrompt + " 123");
  EXPECT_EQ(row(12), kRefusal);
  EXPECT_EQ(row(14), kEntryPrompt);
  EXPECT_EQ(row(16), kRefusal);
  EXPECT_EQ(row(18), kEntryPrompt);
  EXPECT_EQ(keywords.oldkeyword, "123");
  expect_schedule_of(ks, "0123abcd");

  dev.type("K89ABCDEF\r ");
  // The dialog starts afresh on a new call and shows the old keyword, the one refused last.
  ASSERT_TRUE(run());
  EXPECT_EQ(row(8), kOldKeywordLabel + "    123");
  EXPECT_EQ(keywords.oldkeyword, "89ABCDEF");
  expect_schedule_of(ks, "89ABCDEF");
}

// The display choice survives the refusal: the accepted keyword is listed.
TEST_F(KeywordDialog, RefusalKeepsTheDisplayChoice) {
  dev.type("d");
  dev.type("12\r");
  dev.type("0123abcd\r");
  dev.type(" ");
  ASSERT_TRUE(run());
  bool listed = false;
  for (int r = 1; r <= 25; ++r) {
    listed = listed || row(r) == blanks(25) + "Random number array for seed  205";
  }
  EXPECT_TRUE(listed);
}

TEST_F(KeywordDialog, KeywordChoiceShowsNoSchedule) {
  dev.type("K0123abcd\r ");
  ASSERT_TRUE(run());
  for (int r = 11; r <= 25; ++r) {
    if (r != 14) {
      EXPECT_EQ(row(r), "") << r;
    }
  }
}

// The D display of 0123abcd: codes 1, 35, 171, 205; loop pointers 2, 36, 172; seed 205. The
// listing scrolls the screen; stopped at the final pause, the screen holds rows 9 to 33 of
// everything written, so row r of the text is screen row r - 8.
TEST_F(KeywordDialog, DisplayChoiceListsCodesPointersSeedAndTable) {
  dev.type("D");
  dev.type("0123abcd\r");
  ASSERT_FALSE(run());  // waiting at the final pause
  constexpr int kScrolled = 8;
  auto at = [&](int text_row) { return text_row - kScrolled; };

  EXPECT_EQ(row(at(9)), "");
  EXPECT_EQ(row(at(10)), kEntryPrompt + " 0123abcd");
  expect_attr(at(10), 53, 8, kShown);
  EXPECT_EQ(row(at(11)), "");
  EXPECT_EQ(row(at(12)), blanks(27) + "1st    2nd    3rd    4th");
  EXPECT_EQ(row(at(13)), blanks(11) + "Keyword Codes  &H01   &H23   &Hab   &Hcd");
  EXPECT_EQ(text_at(at(13), 27, 4), "&H01");
  EXPECT_EQ(text_at(at(13), 34, 4), "&H23");
  EXPECT_EQ(text_at(at(13), 41, 4), "&Hab");
  EXPECT_EQ(text_at(at(13), 48, 4), "&Hcd");

  EXPECT_EQ(text_at(at(14), 1, 27), blanks(11) + "Hex - Dec" + blanks(7));
  const int field_cols[] = {28, 35, 42, 49};
  const char* codes[] = {"  1", " 35", "171", "205"};
  const char* heads[] = {"1st", "2nd", "3rd", "4th"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(text_at(at(12), field_cols[i], 3), heads[i]);
    EXPECT_EQ(text_at(at(14), field_cols[i], 3), codes[i]);
  }
  EXPECT_EQ(row(at(14)).size(), 51u);
  EXPECT_EQ(row(at(15)), blanks(11) + "Loop Pointers     2     36    172");
  EXPECT_EQ(text_at(at(15), 42, 3), "172");
  EXPECT_EQ(row(at(16)), blanks(11) + "Random Seed" + blanks(26) + "205");
  EXPECT_EQ(text_at(at(16), 49, 3), "205");
  EXPECT_EQ(row(at(17)), "");
  EXPECT_EQ(row(at(18)), blanks(25) + "Random number array for seed  205");
  EXPECT_EQ(text_at(at(18), 26, 34), "Random number array for seed  205 ");

  // The whole screen, the listing included, against the text written apart from the program.
  const std::vector<std::string> golden = cipher::known::lines_of("display_0123abcd.txt");
  ASSERT_EQ(golden.size(), 25u);
  expect_screen(golden);
  // The listing's rows in full width: each entry takes four columns, the last one's trailing
  // blank included.
  for (int line = 0; line < 13; ++line) {
    const int entries = line < 12 ? 20 : 16;
    const std::string& text = golden[at(19 + line) - 1];
    ASSERT_EQ(text.size(), 4u * entries - 1) << "listing row " << line + 1;
    EXPECT_EQ(text_at(at(19 + line), 1, 80), text + blanks(81 - 4 * entries))
        << "listing row " << line + 1;
  }
  EXPECT_EQ(row(at(32)), "");
  EXPECT_EQ(row(at(33)), kPause + " _");
  EXPECT_EQ(at(33), 25);
}

}  // namespace
}  // namespace tarnwell::shell
