// The error handler on a scripted console: where the report stands and what it says, the
// answers to its question, the files it closes, and the failures it must not take.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/sys.h"
#include "shell/interactive_fixture.h"
#include "shell/screens.h"
#include "support/faulty_sys.h"

namespace tarnwell::shell {
namespace {

using testing_support::blanks;
using testing_support::kEsc;
using testing_support::kThrowBadAlloc;

const std::string kQuestion = blanks(25) + "Want to continue or end program? c/E _";

class ErrorHandler : public testing_support::InteractiveRun {
 protected:
  // Past line 1415, at the menu: K, then the display choice K, then a failure while the
  // keyword is read (line 2250).
  void fail_in_keyword_entry(int number) {
    prog.handler_armed = true;
    type("KK");
    dev.fail(number);
  }
};

TEST_F(ErrorHandler, ReportStandsBelowTheFailedScreen) {
  fail_in_keyword_entry(platform::error::kDiskFull);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);  // at the question
  EXPECT_EQ(row(2), blanks(30) + "SELECT KEYWORD");     // not cleared
  EXPECT_EQ(row(10), blanks(16) + "Enter new 8 character (hex) Keyword");
  EXPECT_EQ(row(11), blanks(25) + "ERROR  61  AT LINE  2250");
  EXPECT_EQ(text_at(11, 26, 25), "ERROR  61  AT LINE  2250 ");
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), kQuestion);
  EXPECT_EQ(con.column(), 63);
  EXPECT_EQ(con.current_line(), lines::kSingleKey);
}

TEST_F(ErrorHandler, ReportIsVisibleAfterAFailureInHiddenKeywordEntry) {
  prog.handler_armed = true;
  type("K\r");  // display choice Enter: the keyword is typed in the background colour
  dev.fail(platform::error::kDiskFull);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_EQ(row(12), blanks(25) + "ERROR  61  AT LINE  2250");
  for (int col = 26; col <= 50; ++col)
    EXPECT_EQ(con.screen().cell(12, col).attr, kAttr) << col;
  for (int col = 26; col <= 62; ++col)
    EXPECT_EQ(con.screen().cell(14, col).attr, kAttr) << col;
}

// A failure in the menu's keyword entry, then `keys`: the first answers the question.
struct AfterFailure {
  explicit AfterFailure(platform::Clock& clock, std::string_view keys) : run{console, clock} {
    run.handler_armed = true;
    device.script.type("KK");
    device.fail(platform::error::kPathFileAccessError);
    device.script.type(keys);
  }
  std::string row(int r) const { return console::trimmed_row(console.screen(), r); }
  testing_support::FaultyDevice device;
  console::Console console{device};
  Program run;
};

TEST_F(ErrorHandler, AnswerCContinuesAtTheMenuAnyOtherKeyEnds) {
  struct Case {
    char key;
    bool to_menu;
  };
  for (const Case c : {Case{'c', true}, Case{'C', true}, Case{'e', false}, Case{'E', false},
                       Case{kEsc, false}, Case{'\r', false}, Case{'y', false}}) {
    SCOPED_TRACE(static_cast<int>(c.key));
    AfterFailure after(clock, std::string(1, c.key));
    if (c.to_menu) {
      EXPECT_THROW(run_menu(after.run), platform::InputClosed);
      EXPECT_EQ(after.row(2), blanks(34) + "TARNWELL MENU");
    } else {
      EXPECT_EQ(run_menu(after.run), kExitFailure) << "the last thing asked for failed";
      EXPECT_EQ(after.row(1), blanks(35) + "END TARNWELL");
    }
  }
}

TEST_F(ErrorHandler, AfterCTheProgramEndsNormallyFromTheMenu) {
  AfterFailure after(clock, "cx");
  EXPECT_EQ(run_menu(after.run), kExitOk);
  EXPECT_EQ(after.row(1), blanks(35) + "END TARNWELL");
}

// The answer C leads back to the menu, from which the same failure can come again; and a
// failure at the question itself, after the report, is reported once more.
TEST_F(ErrorHandler, HandlesTheSameFailureAgainAndAgain) {
  fail_in_keyword_entry(platform::error::kDiskFull);
  dev.fail(platform::error::kDeviceIoError);  // the key of the question
  type("c");
  type("KK");
  dev.fail(platform::error::kDiskFull);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_EQ(row(11), blanks(25) + "ERROR  61  AT LINE  2250");
  EXPECT_EQ(row(13), kQuestion);
}

TEST_F(ErrorHandler, FailureAtTheQuestionIsReportedBelowIt) {
  fail_in_keyword_entry(platform::error::kDiskFull);
  dev.fail(platform::error::kDeviceIoError);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_EQ(row(11), blanks(25) + "ERROR  61  AT LINE  2250");
  EXPECT_EQ(row(13), kQuestion);  // the failed read left its underscore
  EXPECT_EQ(row(14), blanks(25) + "ERROR  57  AT LINE  1520");
  EXPECT_EQ(row(15), "");
  EXPECT_EQ(row(16), kQuestion);
}

TEST_F(ErrorHandler, OutOfMemoryIsReportedAsErrorSeven) {
  fail_in_keyword_entry(kThrowBadAlloc);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);
  EXPECT_EQ(row(11), blanks(25) + "ERROR  7  AT LINE  2250");
}

TEST_F(ErrorHandler, MemoryControlErrorsAreNeverHandled) {
  struct Case {
    int number;
    bool handled;
  };
  for (const Case c : {Case{platform::error::kMemoryControlError - 1, true},
                       Case{platform::error::kMemoryControlError, false}, Case{255, false}}) {
    SCOPED_TRACE(c.number);
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock};
    run.handler_armed = true;
    device.script.type("KK");
    device.fail(c.number);
    if (c.handled) {
      EXPECT_THROW(run_menu(run), platform::InputClosed);
    } else {
      try {
        run_menu(run);
        ADD_FAILURE() << "the failure did not propagate";
      } catch (const platform::RuntimeError& err) {
        EXPECT_EQ(err.number(), c.number);
      }
      for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(console::trimmed_row(console.screen(), r).find("ERROR"), std::string::npos);
      }
    }
  }
}

// The menu entered from the parameter error report runs without the handler.
TEST_F(ErrorHandler, NotArmedFailurePropagates) {
  type("KK");
  dev.fail(platform::error::kDiskFull);
  EXPECT_THROW(run_menu(prog), platform::RuntimeError);
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(row(r).find("ERROR"), std::string::npos);
}

TEST_F(ErrorHandler, FailureOnTheTitleScreensPropagates) {
  type(" ");
  dev.fail(platform::error::kDiskNotReady);  // at the second title screen's pause
  try {
    run_interactive(prog);
    ADD_FAILURE() << "the failure did not propagate";
  } catch (const platform::RuntimeError& err) {
    EXPECT_EQ(err.number(), platform::error::kDiskNotReady);
  }
  EXPECT_FALSE(prog.handler_armed);
}

TEST_F(ErrorHandler, FailureInTheFirstKeywordDialogIsHandled) {
  type("  K");
  dev.fail(platform::error::kDiskFull);
  type("c");
  EXPECT_THROW(run_interactive(prog), platform::InputClosed);  // at the menu
  expect_menu_waiting();
  EXPECT_TRUE(prog.handler_armed);
}

// A job abandoned with its input open (Esc at the output name) leaves the file open; the
// handler closes it before it reports.
TEST_F(ErrorHandler, ClosesAllFilesBeforeTheReport) {
  const auto dir = std::filesystem::temp_directory_path() / "tarnwell-h5-handler";
  std::filesystem::create_directories(dir);
  const auto input = dir / "INPUT.BIN";
  std::ofstream(input) << "some bytes";
  const std::string name = input.string();

  prog.handler_armed = true;
  type("f" + name + "\r");
  type(std::string(1, kEsc));                           // at the output name
  EXPECT_THROW(run_menu(prog), platform::InputClosed);  // at the footer
  EXPECT_TRUE(prog.files.any_open());

  type("KK");  // a new run of the menu
  dev.fail(platform::error::kDiskFull);
  EXPECT_THROW(run_menu(prog), platform::InputClosed);  // at the question
  EXPECT_FALSE(prog.files.any_open());
  EXPECT_EQ(row(13), kQuestion);
  std::filesystem::remove_all(dir);
}

// A disk that fills while the output is written: the job's files are closed, the report names
// the engine's last line (or the timer's, with the timer on) and C leads back to the menu.
TEST_F(ErrorHandler, DiskFullDuringTheFileJob) {
  const auto dir = std::filesystem::temp_directory_path() / "tarnwell-h5-diskfull";
  std::filesystem::create_directories(dir);
  const auto input = dir / "IN.BIN";
  std::ofstream(input, std::ios::binary) << std::string(600, 'x');
  const std::string out_name = (dir / "OUT.BIN").string();

  struct Case {
    bool timer_on;
    const char* line;
  };
  for (const Case c : {Case{false, "2100"}, Case{true, "2500"}}) {
    SCOPED_TRACE(c.timer_on ? "timer on" : "timer off");
    testing::FaultySys sys;
    sys.fail(testing::SysCall::kWrite, 1, ENOSPC, testing::FaultySys::kForever);
    testing_support::FaultyDevice device;
    console::Console console{device};
    Program run{console, clock, sys};
    with_keyword(run);
    run.handler_armed = true;
    run.timer.timeron = c.timer_on;
    device.script.type("f" + input.string() + "\r" + out_name + "\r");
    EXPECT_THROW(run_menu(run), platform::InputClosed);  // at the question

    EXPECT_FALSE(run.files.any_open());
    EXPECT_EQ(console::trimmed_row(console.screen(), 1), blanks(33) + "PROCESS FILES");
    int report = 0;
    for (int r = 1; r <= 25; ++r) {
      if (console::trimmed_row(console.screen(), r).rfind(blanks(25) + "ERROR", 0) == 0)
        report = r;
    }
    ASSERT_NE(report, 0);
    EXPECT_EQ(console::text_at(console.screen(), report, 26, 25),
              std::string("ERROR  61  AT LINE  ") + c.line + " ");
    EXPECT_EQ(console::trimmed_row(console.screen(), report + 1), "");
    EXPECT_EQ(console::trimmed_row(console.screen(), report + 2), kQuestion);

    device.script.type("c");
    EXPECT_THROW(run_menu(run), platform::InputClosed);
    EXPECT_EQ(console::trimmed_row(console.screen(), 2), blanks(34) + "TARNWELL MENU");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwell::shell
