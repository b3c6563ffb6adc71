// Failures of the file job through the system-call seam: the error number, the numbered line
// in force, the detail, what is on disk and what is on the screen when the job is abandoned.
#include <gtest/gtest.h>

#include <filesystem>

#include "job_fixture.h"

namespace tarnwell::files {
namespace {

using testing::FaultySys;
using testing::SysCall;

constexpr std::size_t kMiB = 1 << 20;

class JobFailureTest : public JobTest {
 protected:
  // Runs the batch job from IN to OUT on `size` bytes and expects it to fail with `number`
  // at `line`.
  void expect_failure(std::size_t size, int number, int line) {
    input = pattern_bytes(size);
    write_file("IN", input);
    const auto error = run_batch("IN", "OUT");
    ASSERT_TRUE(error) << "no failure";
    EXPECT_EQ(error->number(), number);
    EXPECT_EQ(con.current_line(), line);
    file = error->file().value_or("(none)");
    reason = error->reason();
    detail = error->detail();
  }

  // The output holds exactly the first `bytes` bytes of the job's output.
  void expect_on_disk(std::size_t bytes) {
    const auto all = testing::transformed(ks, input);
    EXPECT_EQ(read_file("OUT"), std::vector<std::uint8_t>(all.begin(), all.begin() + bytes));
  }

  std::vector<std::uint8_t> input;
  // What the failure says: the file, the system's reason and what was being done.
  std::string file;
  std::string reason;
  std::string detail;
};

TEST_F(JobFailureTest, BadNamesAtEitherOpen) {
  const struct {
    const char* in;
    const char* out;
    int number;
    int line;
  } cases[] = {
      {"", "OUT", platform::error::kBadFileName, lines::kFileJobOpenInput},
      {"A*", "OUT", platform::error::kBadFileName, lines::kFileJobOpenInput},
      {"IN?", "OUT", platform::error::kBadFileName, lines::kFileJobOpenInput},
      {"COM1:", "OUT", platform::error::kBadFileMode, lines::kFileJobOpenInput},
      {"IN", "", platform::error::kBadFileName, lines::kFileJobOpenOutput},
      {"IN", "LPT1:", platform::error::kBadFileMode, lines::kFileJobOpenOutput},
      {"IN", "NO/SUCH", platform::error::kPathNotFound, lines::kFileJobOpenOutput},
      {"NO\\SUCH", "OUT", platform::error::kPathNotFound, lines::kFileJobOpenInput},
      {"IN", ".", platform::error::kPathFileAccessError, lines::kFileJobOpenOutput},
      {"IN", "/dev/full", platform::error::kDiskFull, lines::kEnginePointerAdvance},
  };
  write_file("IN", pattern_bytes(600));
  for (const auto& c : cases) {
    files.close_all();
    const auto error = run_batch(c.in, c.out);
    ASSERT_TRUE(error) << c.in << " " << c.out;
    EXPECT_EQ(error->number(), c.number) << c.in << " " << c.out;
    EXPECT_EQ(con.current_line(), c.line) << c.in << " " << c.out;
  }
}

TEST_F(JobFailureTest, ANameTooLongForTheSystemIsABadName) {
  write_file("IN", pattern_bytes(600));
  const auto error = run_batch("IN", std::string(300, 'N'));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), platform::error::kBadFileName);
  EXPECT_EQ(con.current_line(), lines::kFileJobOpenOutput);
}

TEST_F(JobFailureTest, ARefusedOrUnmeasurableInputIsLine3874) {
  sys.fail(SysCall::kOpen, 1, EMFILE, FaultySys::kForever);
  expect_failure(100, platform::error::kTooManyFiles, lines::kFileJobOpenInput);
  EXPECT_EQ(file, "IN");
  EXPECT_EQ(detail, "") << "opening it";
}

TEST_F(JobFailureTest, AnInputThatCannotBeMeasured) {
  sys.fail(SysCall::kFstat, 2, EIO);  // the first one belongs to the open
  expect_failure(100, platform::error::kDiskMediaError, lines::kFileJobOpenInput);
}

TEST_F(JobFailureTest, ARefusedOutputIsLine3970) {
  sys.fail(SysCall::kOpen, 2, EROFS, FaultySys::kForever);
  expect_failure(100, platform::error::kPermissionDenied, lines::kFileJobOpenOutput);
  EXPECT_EQ(file, "OUT");
  EXPECT_EQ(detail, "") << "opening it";
}

TEST_F(JobFailureTest, AReadOnlyOutputFailsAtItsFirstWrite) {
  const struct {
    int err;
    int number;
  } cases[] = {{EACCES, platform::error::kPathFileAccessError},
               {EROFS, platform::error::kPermissionDenied}};
  for (const auto& c : cases) {
    FaultySys faulty;
    OpenFiles own{faulty};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout};
    write_file("IN", pattern_bytes(2000));
    write_file("OUT", std::string("old"));
    faulty.fail(SysCall::kOpen, 2, c.err, 2);  // the output's read/write and write-only opens
    filein = "IN";
    fileout = "OUT";
    try {
      process_files_batch(j);
      ADD_FAILURE() << "no failure";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(con.current_line(), lines::kEnginePointerAdvance);
    }
    EXPECT_EQ(read_file("OUT"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
  }
}

TEST_F(JobFailureTest, AFailingFirstBlockReadIsLine3980) {
  sys.fail(SysCall::kPread, 1, EIO);
  expect_failure(3000, platform::error::kDiskMediaError, lines::kFileJobWholeBlocks);
  expect_on_disk(0);
}

TEST_F(JobFailureTest, AFailingLaterReadWritesTheBlocksBeforeIt) {
  // The second chunk fails: the first 1 MiB is on disk.
  sys.fail(SysCall::kPread, 2, EIO);
  expect_failure(3 * kMiB + 100, platform::error::kDiskMediaError, lines::kEnginePointerAdvance);
  expect_on_disk(kMiB);
  EXPECT_EQ(file, "IN");
  EXPECT_EQ(detail, "reading (1048576 bytes transformed and written)");
}

TEST_F(JobFailureTest, AReadFailingInsideAChunkStillWritesItsCompleteBlocks) {
  sys.limit(SysCall::kPread, 1, 5000);  // nine blocks and a part of the tenth
  sys.fail(SysCall::kPread, 2, ENXIO);
  expect_failure(3 * kMiB, platform::error::kDiskNotReady, lines::kEnginePointerAdvance);
  expect_on_disk(9 * 512);
}

TEST_F(JobFailureTest, AReadFailingWithTheTimerOnIsLine2500) {
  timer.timeron = true;
  sys.limit(SysCall::kPread, 1, 512);
  sys.fail(SysCall::kPread, 2, EIO);
  expect_failure(2048, platform::error::kDiskMediaError, lines::kAddInterval);
  expect_on_disk(512);
}

TEST_F(JobFailureTest, AFailingRemainderReadIsLine4092) {
  sys.fail(SysCall::kPread, 2, EIO);
  expect_failure(1000, platform::error::kDiskMediaError, lines::kFileJobLastBlock);
  expect_on_disk(512);
}

TEST_F(JobFailureTest, AnInputOfOnlyARemainderFailsAtLine4092) {
  sys.fail(SysCall::kPread, 1, EIO);
  expect_failure(100, platform::error::kDiskMediaError, lines::kFileJobLastBlock);
  expect_on_disk(0);
}

TEST_F(JobFailureTest, AnInputThatShrankIsAnError) {
  sys.limit(SysCall::kPread, 1, 0);  // as if the file had ended at once
  expect_failure(3000, platform::error::kInputPastEnd, lines::kFileJobWholeBlocks);
  EXPECT_EQ(file, "IN");
  EXPECT_EQ(reason, "it ended at byte 0, before the length it had when the job began");
  EXPECT_EQ(detail, "reading (0 bytes transformed and written)");
}

TEST_F(JobFailureTest, AFullDiskIsLine2100WithTheTimerOff) {
  sys.fail(SysCall::kWrite, 2, ENOSPC);
  expect_failure(3 * kMiB, platform::error::kDiskFull, lines::kEnginePointerAdvance);
  expect_on_disk(kMiB);
  EXPECT_EQ(file, "OUT");
  EXPECT_EQ(detail, "writing (1048576 bytes transformed and written)");
}

TEST_F(JobFailureTest, AFullDiskIsLine2500WithTheTimerOn) {
  timer.timeron = true;
  sys.fail(SysCall::kWrite, 1, EDQUOT);
  expect_failure(700, platform::error::kDiskFull, lines::kAddInterval);
  expect_on_disk(0);
}

TEST_F(JobFailureTest, AWriteThatStoresLessIsADiskFull) {
  sys.limit(SysCall::kWrite, 1, 1000);
  sys.limit(SysCall::kWrite, 2, 0);
  expect_failure(5000, platform::error::kDiskFull, lines::kEnginePointerAdvance);
  expect_on_disk(1000);
  EXPECT_EQ(file, "OUT");
  EXPECT_EQ(detail, "writing (1000 bytes transformed and written)");
}

TEST_F(JobFailureTest, AFailingRemainderWrite) {
  sys.fail(SysCall::kWrite, 2, EIO);
  expect_failure(600, platform::error::kDiskMediaError, lines::kEnginePointerAdvance);
  expect_on_disk(512);
}

TEST_F(JobFailureTest, AFailingCutIsAnErrorAtLine4100) {
  write_file("OUT", pattern_bytes(10000, 9));
  sys.fail(SysCall::kFtruncate, 1, EIO);
  expect_failure(3000, platform::error::kDiskMediaError, lines::kFileJobClosed);
  EXPECT_EQ(file, "OUT");
  EXPECT_EQ(detail, "cutting (3000 bytes transformed and written)");
}

TEST_F(JobFailureTest, AFailingCloseIsAnErrorAndStillClosesBoth) {
  for (const int nth : {1, 2}) {  // the output's close, then the input's
    FaultySys faulty;
    OpenFiles own{faulty};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout};
    write_file("IN", pattern_bytes(3000));
    faulty.fail(SysCall::kClose, nth, ENOSPC);
    filein = "IN";
    fileout = "OUT";
    try {
      process_files_batch(j);
      ADD_FAILURE() << "no failure";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::error::kDiskFull);
      EXPECT_EQ(e.file(), nth == 1 ? "OUT" : "IN");
      EXPECT_EQ(e.detail(), "closing (3000 bytes transformed and written)");
    }
    EXPECT_EQ(con.current_line(), lines::kFileJobClosed);
    EXPECT_FALSE(own.any_open());
    EXPECT_EQ(faulty.count(SysCall::kClose), 2);
  }
}

// On the screen, a failing job shows the marks that block-by-block processing would have shown
// by then: one for each block read, the block whose write failed included.
TEST_F(JobFailureTest, TheMarksShownWhenAnInteractiveJobFails) {
  const struct {
    SysCall call;
    int nth;
    std::size_t limit;  // of the first call of that kind; 0: none
    int marks;
  } cases[] = {
      {SysCall::kPread, 1, 0, 0},     // the first block cannot be read
      {SysCall::kPread, 2, 1600, 3},  // three blocks read, the fourth fails
      {SysCall::kWrite, 1, 0, 1},     // the first block's write fails
      {SysCall::kWrite, 2, 1100, 3},  // two blocks stored, the third fails
  };
  for (const auto& c : cases) {
    FaultySys faulty;
    OpenFiles own{faulty};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout};
    write_file("in", pattern_bytes(10 * 512));
    if (c.limit > 0)
      faulty.limit(c.call, 1, c.limit);
    faulty.fail(c.call, c.nth, EIO);
    dev.type("in\rout\r");
    try {
      process_files(j);
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::error::kDiskMediaError);
    }
    EXPECT_EQ(console::trimmed_row(con.screen(), 8), std::string(c.marks, '.'));
    own.close_all();
  }
}

}  // namespace
}  // namespace tarnwell::files
