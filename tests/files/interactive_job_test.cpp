// The file job from the menu: its screen, the prompts, Esc, a missing input, the marks and the
// footer, with and without the timer.
#include <gtest/gtest.h>

#include <filesystem>

#include "job_fixture.h"

namespace tarnwell::files {
namespace {

// Runs the menu's file job on keys queued beforehand and compares the resulting screen, row by
// row, with the expected text, along with the files on disk and the state the job leaves in the
// fixture. Keys must be queued in the order the job reads them: names ended by Enter, then one key
// for the footer, whose read comes before the jump to the menu that ends a run. Rows count from 1
// and are compared without trailing blanks. Several tests run more than one job on the same
// fixture, which works because each job clears the screen and closes files left open.
const std::string kTitle = std::string(33, ' ') + "PROCESS FILES";
// The blank at the end separates the prompt from the echoed name. When nothing is typed that blank
// is trimmed from the row, so the Esc tests compare with the prompt less its last character.
const std::string kInputPrompt = std::string(15, ' ') + "Enter Input  dr:filename.ext ";
const std::string kOutputPrompt = std::string(15, ' ') + "Enter Output dr:filename.ext ";
const std::string kFooter = std::string(30, ' ') + "Press Esc to return to MENU ";

// The caller pads the number to 14 characters, right-aligned and with its commas in place.
std::string processing_row(const std::string& number_field) {
  return std::string(25, ' ') + "Processing " + number_field + " bytes";
}

class InteractiveJobTest : public JobTest {
 protected:
  // Types both names and the key for the footer, and runs the job on `size` bytes.
  void process(std::size_t size) {
    input = pattern_bytes(size);
    write_file("in.bin", input);
    dev.type("in.bin\r");
    dev.type("out.bin\r");
    dev.type("x");
    const auto error = run_interactive();
    // A fatal assertion leaves only this helper, so the calling test still goes on to its own
    // checks.
    ASSERT_FALSE(error) << error->number();
  }

  // The rows from `first` on: the marks of `marks` whole blocks, 80 to a row.
  void expect_marks(int first, std::int64_t marks) {
    // With 1,000 marks this checks twelve rows of 80 and a thirteenth of 40. A count of exactly 80
    // ends after one row, so the caller checks the row below for emptiness.
    for (int r = first; marks > 0; ++r, marks -= 80) {
      EXPECT_EQ(row(r),
                std::string(static_cast<std::size_t>(std::min<std::int64_t>(marks, 80)), '.'))
          << "row " << r;
    }
  }

  // Holds only while the screen has not scrolled, and only for the two names that process() types.
  void expect_head(const std::string& processing) {
    EXPECT_EQ(row(1), kTitle);
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), kInputPrompt + "in.bin");
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(row(5), kOutputPrompt + "out.bin");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(7), processing_row(processing));
  }

  void expect_empty(int from, int to) {
    for (int r = from; r <= to; ++r)
      EXPECT_EQ(row(r), "") << "row " << r;
  }

  void expect_output() {
    // A new output gets the name as typed, upper-cased.
    EXPECT_EQ(read_file("OUT.BIN"), testing::transformed(ks, input)) << "size " << input.size();
    EXPECT_FALSE(files.any_open());
  }

  std::vector<std::uint8_t> input;
};

TEST_F(InteractiveJobTest, LessThanABlockShowsNoMarks) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{511}}) {
    process(size);
    // Sizes below 1,000 need no comma, so padding the plain digits to 14 places is enough: 511
    // gets eleven blanks.
    expect_head(std::string(14 - std::to_string(size).size(), ' ') + std::to_string(size));
    expect_empty(8, 10);
    EXPECT_EQ(row(11), kFooter + "X");
    EXPECT_EQ(con.current_line(), lines::kSingleKey) << "the footer's key read";
    expect_output();
  }
}

TEST_F(InteractiveJobTest, OneMarkPerWholeBlock) {
  // The sizes sit at block edges: 1,535 is one byte short of three blocks and so shows two marks,
  // while 79 * 512 + 1 = 40,449 fills all but the last column of the row.
  const struct {
    std::size_t size;
    std::string field;
    int marks;
  } cases[] = {{512, "           512", 1},
               {513, "           513", 1},
               {1535, "         1,535", 2},
               {79 * 512 + 1, "        40,449", 79}};
  for (const auto& c : cases) {
    process(c.size);
    expect_head(c.field);
    expect_marks(8, c.marks);
    expect_empty(9, 11);
    EXPECT_EQ(row(12), kFooter + "X") << c.size;
    expect_output();
  }
}

// The 80th mark completes row 8 and takes the cursor to the next row, so the footer lands on row
// 13, where 79 marks leave it on row 12.
TEST_F(InteractiveJobTest, AFullRowOfMarksLeavesOneMoreEmptyRow) {
  process(80 * 512);
  expect_head("        40,960");
  expect_marks(8, 80);
  expect_empty(9, 12);
  EXPECT_EQ(row(13), kFooter + "X");
  expect_output();
}

TEST_F(InteractiveJobTest, MarksRunOnAndScrollTheScreen) {
  // 1,000 marks: twelve full rows and 40 more. The footer lands on row 24, and the two new lines
  // after its echoed key scroll the screen up by one row.
  process(1000 * 512 + 7);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), kInputPrompt + "in.bin");
  EXPECT_EQ(row(6), processing_row("       512,007"));
  // Thirteen rows of marks, on rows 8 to 20 before the scroll, now stand on rows 7 to 19.
  expect_marks(7, 1000);
  expect_empty(20, 22);
  EXPECT_EQ(row(23), kFooter + "X");
  expect_output();
}

TEST_F(InteractiveJobTest, WithTheTimerOnTheStatisticsComeBeforeTheFooter) {
  timer.timeron = true;
  clock.set(10, 0, 0);
  clock.step_by(30);  // each reading 0.3 s after the one before
  // A leftover count that the job must discard: added to this input's 1,546 bytes it would show as
  // 1,645.
  timer.totchars = 99;
  process(3 * 512 + 10);
  expect_marks(8, 3);
  expect_empty(9, 11);
  // Four intervals, read at 0.0/0.3, 0.6/0.9, 1.2/1.5 and 1.8/2.1 s, round to 0/0, 1/1, 1/2
  // and 2/2 seconds: one second boundary crossed in all.
  EXPECT_EQ(row(12), "    Total time  0 hours  0 minutes  1.000 seconds");
  EXPECT_EQ(row(13), "    Total characters          1,546        Characters per second     1,546");
  EXPECT_EQ(row(14), "");
  EXPECT_EQ(row(15), kFooter + "X");
  // Two readings for each of the four intervals: three whole blocks and the 10-byte remainder.
  EXPECT_EQ(clock.readings(), 8);
  EXPECT_EQ(timer.totchars, 0);
  EXPECT_EQ(timer.elapsed, 0);
  expect_output();
}

TEST_F(InteractiveJobTest, AMissingInputIsReportedAndAskedForAgainAndNotCreated) {
  dev.type("none.bin\r");
  dev.type("\r");  // any key goes on, Enter too
  // Esc answers the repeated input prompt, and the last key is for the footer.
  dev.type("\x1b");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(row(3), kInputPrompt + "none.bin");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), std::string(15, ' ') + "NONE.BIN does not exist or has 0 length");
  expect_empty(6, 9);  // the key read's underscore and echo (a blank for Enter) on row 7
  EXPECT_EQ(row(10), kInputPrompt.substr(0, kInputPrompt.size() - 1));
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), kFooter + "X");
  EXPECT_FALSE(fs::exists("NONE.BIN")) << "an input is only read, never created";
  EXPECT_FALSE(files.any_open());
  EXPECT_EQ(con.current_line(), lines::kSingleKey);
}

// Needs a file system that tells case apart. Each typed name has a neighbour differing only in
// case, and an exact match must win for the input and the output alike.
TEST_F(InteractiveJobTest, TheNameAsTypedChoosesAmongNamesThatDifferInCase) {
  input = pattern_bytes(700);
  write_file("in.BIN", input);
  write_file("In.bin", std::string("other input"));
  write_file("data.bin", std::string("lower"));
  write_file("Data.bin", std::string("capital"));
  dev.type("in.BIN\r");
  dev.type("data.bin\r");
  dev.type("x");
  ASSERT_FALSE(run_interactive());
  // The stored name is upper-cased even though the file opened was in.BIN.
  EXPECT_EQ(filein, "IN.BIN");
  EXPECT_EQ(read_file("data.bin"), testing::transformed(ks, input));
  const std::string capital = "capital";
  EXPECT_EQ(read_file("Data.bin"), std::vector<std::uint8_t>(capital.begin(), capital.end()));
}

TEST_F(InteractiveJobTest, AnEmptyInputIsReportedAndTheNextNameTaken) {
  write_file("EMPTY.BIN", std::string());
  write_file("real.bin", pattern_bytes(600));
  dev.type("empty.bin\r");
  dev.type("k");
  dev.type("real.bin\r");
  dev.type("out.bin\r");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(row(5), std::string(15, ' ') + "EMPTY.BIN does not exist or has 0 length");
  EXPECT_EQ(row(7), "K");
  EXPECT_EQ(row(10), kInputPrompt + "real.bin");
  EXPECT_EQ(row(12), kOutputPrompt + "out.bin");
  // The error report and its key push the usual layout down by seven rows: this line from row 7 to
  // 14, and the footer from 12 to 19.
  EXPECT_EQ(row(14), processing_row("           600"));
  EXPECT_EQ(row(15), ".");
  EXPECT_EQ(row(19), kFooter + "X");
  EXPECT_EQ(filein, "REAL.BIN");
  EXPECT_EQ(fileout, "OUT.BIN");
  EXPECT_EQ(read_file("OUT.BIN"), testing::transformed(ks, read_file("real.bin")));
  EXPECT_FALSE(files.any_open());
}

TEST_F(InteractiveJobTest, EscAtTheInputPromptGoesToTheFooter) {
  filein = "OLD";
  dev.type("\x1b");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(row(3), kInputPrompt.substr(0, kInputPrompt.size() - 1));
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), kFooter + "X");
  EXPECT_EQ(filein, "OLD") << "an Esc stores no name";
  EXPECT_FALSE(files.any_open());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The input is opened before the output name is asked for, and Esc at that second prompt does not
// close it.
TEST_F(InteractiveJobTest, EscAtTheOutputPromptLeavesTheInputOpen) {
  write_file("in.bin", pattern_bytes(1000));
  dev.type("in.bin\r");
  dev.type("\x1b");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(row(5), kOutputPrompt.substr(0, kOutputPrompt.size() - 1));
  EXPECT_EQ(row(7), kFooter + "X");
  EXPECT_TRUE(files.input.is_open());
  EXPECT_FALSE(files.output.is_open());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no output file";

  // The next job closes it first.
  dev.type("\x1b");
  dev.type("x");
  // This run stops at the input prompt, so the old input is closed without a new name being
  // entered.
  EXPECT_FALSE(run_interactive());
  EXPECT_FALSE(files.any_open());
}

// Both counters start nonzero, so the zeros show that the footer resets them even when no bytes
// were processed.
TEST_F(InteractiveJobTest, TheTimerCountersAreZeroedAtTheFooterAfterEsc) {
  timer.timeron = true;
  timer.elapsed = 12;
  timer.totchars = 34;
  dev.type("\x1b");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(timer.elapsed, 0);
  EXPECT_EQ(timer.totchars, 0);
  EXPECT_EQ(row(5), kFooter + "X") << "no statistics after Esc";
}

TEST_F(InteractiveJobTest, TheScreenIsClearedFirst) {
  con.print("left over");
  dev.type("\x1b");
  dev.type("x");
  EXPECT_FALSE(run_interactive());
  EXPECT_EQ(row(1), kTitle);
}

}  // namespace
}  // namespace tarnwell::files
