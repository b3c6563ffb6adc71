#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/sys.h"
#include "support/bytes.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"

namespace tarnwell::platform {
namespace {

using testing::FaultySys;
using testing::SysCall;

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::read_file;
using testing::write_file;

// The error number an operation raises, or 0 when it raises none.
template <typename F>
int error_of(F&& operation) {
  // Only RuntimeError becomes a number; another exception passes through and fails the test. A
  // file opened as a temporary inside the operation is closed again before this returns.
  try {
    operation();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// gtest builds a new fixture for each test, so call counts and planned faults start afresh.
class DosFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // A DosFile closes through this object, even from its destructor, so the object must outlive it.
  // Files that are locals of a test body go before the fixture does.
  FaultySys sys;
};

TEST_F(DosFileTest, AMissingFileIsCreatedEmptyWithNormalPermissions) {
  // The umask takes bits off the mode of a new file, so it is pinned to get the same 0644 on each
  // machine. It belongs to the whole process and is put back right after the open.
  const mode_t old_mask = ::umask(022);
  DosFile file = DosFile::open(sys, "NEW.BIN", "NEW.BIN");
  ::umask(old_mask);
  EXPECT_EQ(file.access(), FileAccess::kReadWrite);
  EXPECT_EQ(file.length(), 0);
  ASSERT_TRUE(fs::exists("NEW.BIN"));
  EXPECT_EQ(fs::status("NEW.BIN").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
  // Read/write without creating first; the create only once the file proved missing.
  ASSERT_EQ(sys.open_flags().size(), 2u);
  EXPECT_EQ(sys.open_flags()[0] & (O_ACCMODE | O_CREAT | O_TRUNC), O_RDWR);
  EXPECT_EQ(sys.open_flags()[1] & (O_ACCMODE | O_CREAT | O_TRUNC), O_RDWR | O_CREAT);
}

TEST_F(DosFileTest, AnExistingFileIsNeverCutAndIsWrittenFromByteZero) {
  write_file("OLD.BIN", std::string("abcdefghij"));
  {
    DosFile file = DosFile::open(sys, "OLD.BIN", "OLD.BIN");
    EXPECT_EQ(file.length(), 10);
    std::vector<std::uint8_t> buf(4);
    // A positioned read must not move the write position. If it did, the write below would start
    // at byte 4 and leave "abcdXYZhij".
    const IoResult r = file.read_at(0, buf);
    EXPECT_EQ(r.bytes, 4u);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "abcd");
    const std::uint8_t xyz[] = {'X', 'Y', 'Z'};
    EXPECT_EQ(file.write(xyz).bytes, 3u);
    EXPECT_EQ(file.position(), 3);
    file.close();
  }
  const auto bytes = read_file("OLD.BIN");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "XYZdefghij");
}

TEST_F(DosFileTest, ARefusedReadWriteOpenFallsBackToWriteOnly) {
  write_file("F", std::string("data"));
  sys.fail(SysCall::kOpen, 1, EACCES);
  DosFile file = DosFile::open(sys, "F", "F");
  EXPECT_EQ(file.access(), FileAccess::kWriteOnly);
  // Entry 0 is the read/write try that was made to fail, so entry 1 is the fallback.
  EXPECT_EQ(sys.open_flags()[1] & O_ACCMODE, O_WRONLY);
  std::vector<std::uint8_t> buf(4);
  // The system itself would answer EBADF for a read on a write-only descriptor; the errno of the
  // refused open is given instead.
  EXPECT_EQ(file.read_at(0, buf).err, EACCES) << "reading is what the system refused";
  EXPECT_EQ(file.write(buf).err, 0);
}

TEST_F(DosFileTest, ThenToReadOnlyWhoseWritesFailWithTheRefusal) {
  const struct {
    int err;
    int number;
  } cases[] = {{EACCES, error::kPathFileAccessError},
               {EROFS, error::kPermissionDenied},
               {ETXTBSY, error::kPermissionDenied}};
  for (const auto& c : cases) {
    write_file("F", std::string("data"));
    FaultySys faulty;
    faulty.fail(SysCall::kOpen, 1, c.err, 2);
    DosFile file = DosFile::open(faulty, "F", "F");
    EXPECT_EQ(file.access(), FileAccess::kReadOnly);
    EXPECT_EQ(faulty.open_flags()[2] & O_ACCMODE, O_RDONLY);
    std::vector<std::uint8_t> buf(4);
    EXPECT_EQ(file.read_at(0, buf).bytes, 4u);
    const IoResult w = file.write(buf);
    EXPECT_EQ(w.bytes, 0u);
    EXPECT_EQ(error_number_for_errno(w.err), c.number) << c.err;
    EXPECT_EQ(faulty.count(SysCall::kWrite), 0);
  }
}

TEST_F(DosFileTest, AMissingFileThatCannotBeCreatedIsRefused) {
  sys.fail(SysCall::kOpen, 2, EACCES);  // the create
  EXPECT_EQ(error_of([&] { DosFile::open(sys, "NEW", "NEW"); }), error::kPathFileAccessError);
  EXPECT_EQ(sys.count(SysCall::kOpen), 2) << "no fallback for a file that is not there";
  EXPECT_FALSE(fs::exists("NEW"));
}

TEST_F(DosFileTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(error_of([&] { DosFile::open(sys, "NOWHERE/F", "NOWHERE\\F"); }), error::kPathNotFound);
}

TEST_F(DosFileTest, ADirectoryIsRefusedAndLeftClosed) {
  fs::create_directory("D");
  EXPECT_EQ(error_of([&] { DosFile::open(sys, "D", "D"); }), error::kPathFileAccessError);
  EXPECT_EQ(sys.count(SysCall::kClose), 1);
}

TEST_F(DosFileTest, InterruptedCallsAreRetried) {
  // Each fault hits only the first call of its kind, so a second try succeeds. An interrupted open
  // must not count as a refusal, or the access below would be write-only.
  sys.fail(SysCall::kOpen, 1, EINTR);
  sys.fail(SysCall::kPread, 1, EINTR);
  sys.fail(SysCall::kWrite, 1, EINTR);
  sys.fail(SysCall::kFtruncate, 1, EINTR);
  sys.fail(SysCall::kClose, 1, EINTR);
  write_file("F", pattern_bytes(100));
  DosFile file = DosFile::open(sys, "F", "F");
  EXPECT_EQ(file.access(), FileAccess::kReadWrite);
  std::vector<std::uint8_t> buf(100);
  EXPECT_EQ(file.read_at(0, buf).bytes, 100u);
  EXPECT_EQ(file.write(std::span(buf).first(10)).bytes, 10u);
  file.cut_to(10);
  // On Linux the descriptor is gone even when close reports EINTR; closing the same number again
  // could hit a file opened since.
  EXPECT_NO_THROW(file.close()) << "an interrupted close has closed the file";
  EXPECT_EQ(fs::file_size("F"), 10u);
  EXPECT_EQ(sys.count(SysCall::kFtruncate), 2);
}

TEST_F(DosFileTest, ShortReadsAndWritesAreLooped) {
  const auto bytes = pattern_bytes(1000);
  write_file("F", bytes);
  sys.limit(SysCall::kPread, 1, 300, FaultySys::kForever);
  sys.limit(SysCall::kWrite, 1, 7, FaultySys::kForever);
  DosFile file = DosFile::open(sys, "F", "F");
  std::vector<std::uint8_t> buf(1000);
  EXPECT_EQ(file.read_at(0, buf).bytes, 1000u);
  EXPECT_EQ(buf, bytes);
  // 300 + 300 + 300 + 100 bytes: the fourth call fills the request, and no further call is made to
  // look for the end.
  EXPECT_EQ(sys.count(SysCall::kPread), 4);
  EXPECT_EQ(file.write(std::span(buf).first(50)).bytes, 50u);
  // Seven calls of 7 bytes store 49, and an eighth stores the last one.
  EXPECT_EQ(sys.count(SysCall::kWrite), 8);
}

TEST_F(DosFileTest, AReadStopsAtTheEndOfTheFile) {
  write_file("F", pattern_bytes(10));
  DosFile file = DosFile::open(sys, "F", "F");
  std::vector<std::uint8_t> buf(20);
  // Ten bytes less the offset 4 leaves 6. The end of the file shows only as a short count with err
  // 0, which is how a caller tells it from a failed read.
  const IoResult r = file.read_at(4, buf);
  EXPECT_EQ(r.bytes, 6u);
  EXPECT_EQ(r.err, 0);
}

TEST_F(DosFileTest, AFailingReadKeepsWhatItGot) {
  write_file("F", pattern_bytes(1000));
  // Cutting the first call to 600 bytes forces a second one, and that is where the error strikes.
  sys.limit(SysCall::kPread, 1, 600);
  sys.fail(SysCall::kPread, 2, EIO);
  DosFile file = DosFile::open(sys, "F", "F");
  std::vector<std::uint8_t> buf(1000);
  const IoResult r = file.read_at(0, buf);
  EXPECT_EQ(r.bytes, 600u);
  EXPECT_EQ(r.err, EIO);
}

TEST_F(DosFileTest, AWriteThatStoresNothingOrFailsIsADiskFull) {
  DosFile file = DosFile::open(sys, "F", "F");
  const auto bytes = pattern_bytes(100);
  sys.limit(SysCall::kWrite, 1, 40);
  sys.limit(SysCall::kWrite, 2, 0);
  IoResult r = file.write(bytes);
  EXPECT_EQ(r.bytes, 40u);
  EXPECT_EQ(error_number_for_errno(r.err), error::kDiskFull);
  EXPECT_EQ(file.position(), 40);
  sys.fail(SysCall::kWrite, 3, ENOSPC);
  r = file.write(bytes);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(error_number_for_errno(r.err), error::kDiskFull);
}

TEST_F(DosFileTest, APositionedWriteLoopsAndLeavesThePositionAlone) {
  write_file("F", std::string(20, '.'));
  DosFile file = DosFile::open(sys, "F", "F");
  sys.fail(SysCall::kPwrite, 1, EINTR);
  // Call 1 is interrupted, then calls 2 to 4 store 3 + 3 + 2 bytes, which makes the 4 calls
  // counted below.
  sys.limit(SysCall::kPwrite, 2, 3, FaultySys::kForever);
  const std::vector<std::uint8_t> ab(8, 'x');
  const IoResult r = file.write_at(10, ab);
  EXPECT_EQ(r.bytes, 8u);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(sys.count(SysCall::kPwrite), 4);
  EXPECT_EQ(file.position(), 0);
  EXPECT_EQ(read_file("F"),
            std::vector<std::uint8_t>({'.', '.', '.', '.', '.', '.', '.', '.', '.', '.',
                                       'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', '.', '.'}));
  file.move_to(20);
  EXPECT_EQ(file.position(), 20);
  EXPECT_EQ(file.write(ab).bytes, 8u);
  EXPECT_EQ(fs::file_size("F"), 28u) << "the next plain write goes on at the moved position";
}

TEST_F(DosFileTest, APositionedWriteThatStoresNothingOrFailsIsReported) {
  const struct {
    std::size_t stored;  // by the first call (0: none stores anything)
    int err;             // of the next call; 0: it stores nothing
    int number;
  } cases[] = {
      {40, 0, error::kDiskFull}, {0, EIO, error::kDiskMediaError}, {99, EDQUOT, error::kDiskFull}};
  for (const auto& c : cases) {
    FaultySys faulty;
    DosFile file = DosFile::open(faulty, "F", "F");
    const int next = c.stored > 0 ? 2 : 1;
    faulty.limit(SysCall::kPwrite, 1, c.stored);
    if (c.err != 0)
      faulty.fail(SysCall::kPwrite, next, c.err);
    else
      faulty.limit(SysCall::kPwrite, next, 0);
    const IoResult r = file.write_at(0, pattern_bytes(100));
    EXPECT_EQ(r.bytes, c.stored);
    EXPECT_EQ(error_number_for_errno(r.err), c.number);
  }
}

TEST_F(DosFileTest, FaultsTiedToAnOffsetHitTheCallsThatCoverIt) {
  write_file("F", pattern_bytes(4000));
  DosFile file = DosFile::open(sys, "F", "F");
  sys.fail_at(SysCall::kPread, 2500, EIO);
  sys.fail_at(SysCall::kPwrite, 1000, 0);  // writes stop short of byte 1000
  std::vector<std::uint8_t> buf(1000);
  EXPECT_EQ(file.read_at(1500, buf).err, 0) << "1500-2499 does not hold byte 2500";
  EXPECT_EQ(file.read_at(2000, buf).err, EIO);
  EXPECT_EQ(file.read_at(2501, buf).err, 0);
  const IoResult r = file.write_at(400, buf);
  EXPECT_EQ(r.bytes, 600u);
  EXPECT_EQ(error_number_for_errno(r.err), error::kDiskFull);
  EXPECT_EQ(file.write_at(1001, buf).err, 0);
}

TEST_F(DosFileTest, SameFileIsTheSameDeviceAndInode) {
  write_file("A", std::string("a"));
  write_file("B", std::string("b"));
  // A hard link is a second name for the same inode, so comparing the paths would not find the
  // match.
  fs::create_hard_link("A", "LINK");
  const DosFile a = DosFile::open(sys, "A", "A");
  EXPECT_TRUE(a.same_file_as(DosFile::open(sys, "LINK", "LINK")));
  EXPECT_FALSE(a.same_file_as(DosFile::open(sys, "B", "B")));
  EXPECT_TRUE(a.is_regular());
  EXPECT_FALSE(DosFile::open(sys, "/dev/null", "NUL").is_regular());
}

// The blocks a file holds on disk, in bytes.
std::int64_t allocated(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0);
  // On Linux st_blocks counts units of 512 bytes, whatever block size the file system uses.
  return static_cast<std::int64_t>(st.st_blocks) * 512;
}

TEST_F(DosFileTest, ReservedSpaceKeepsTheLengthAndIsGivenBackPastTheEnd) {
  constexpr std::int64_t kReserved = 4 << 20;
  DosFile file = DosFile::open(sys, "F", "F");
  // Support for reserving depends on the file system, so a refusal skips the test instead of
  // failing it.
  if (!file.reserve(kReserved))
    GTEST_SKIP() << "the temporary directory's file system cannot reserve space";
  EXPECT_EQ(fs::file_size("F"), 0u);
  EXPECT_GE(allocated("F"), kReserved);
  ASSERT_EQ(file.write(pattern_bytes(100'000)).err, 0);
  file.release_reserved();
  EXPECT_EQ(fs::file_size("F"), 100'000u);
  // Space is handed out in whole blocks, so a little more than 100,000 bytes may stay allocated.
  // The bound leaves room for that and is still far below the 4 MiB reserved.
  EXPECT_LT(allocated("F"), 200'000);
  const int cuts = sys.count(SysCall::kFtruncate);
  file.release_reserved();
  EXPECT_EQ(sys.count(SysCall::kFtruncate), cuts) << "released once";
}

TEST_F(DosFileTest, ARefusedReservationLeavesNothingReserved) {
  DosFile file = DosFile::open(sys, "F", "F");
  for (const int err : {ENOSPC, EOPNOTSUPP, EINTR}) {
    // The ordinal is relative to the calls made so far, as all three rounds share one FaultySys
    // and the interrupted round makes more than one call.
    sys.fail(SysCall::kFallocate, sys.count(SysCall::kFallocate) + 1, err);
    const int cuts = sys.count(SysCall::kFtruncate);
    const bool made = file.reserve(1 << 20);
    EXPECT_EQ(made, err == EINTR) << "an interrupted call is tried again; err " << err;
    if (!made) {
      EXPECT_EQ(sys.count(SysCall::kFtruncate), cuts + 1) << "what it took is given back";
    }
    file.release_reserved();
    EXPECT_EQ(fs::file_size("F"), 0u);
    EXPECT_LT(allocated("F"), 1 << 20);
  }
  // Nothing to reserve on a device or for nothing.
  DosFile null = DosFile::open(sys, "/dev/null", "NUL");
  const int calls = sys.count(SysCall::kFallocate);
  EXPECT_FALSE(null.reserve(1 << 20));
  EXPECT_FALSE(file.reserve(0));
  EXPECT_EQ(sys.count(SysCall::kFallocate), calls);
}

TEST_F(DosFileTest, TheFullDeviceIsADiskFull) {
  DosFile file = DosFile::open(sys, "/dev/full", "/DEV/FULL");
  EXPECT_EQ(file.length(), 0);
  const IoResult r = file.write(pattern_bytes(512));
  EXPECT_EQ(error_number_for_errno(r.err), error::kDiskFull);
}

TEST_F(DosFileTest, CutsOnlyARegularFileThatIsLonger) {
  write_file("F", pattern_bytes(100));
  DosFile file = DosFile::open(sys, "F", "F");
  file.cut_to(100);
  // A bare ftruncate to 200 would lengthen the 100-byte file with zeros, so neither an equal nor a
  // larger size may reach the system.
  file.cut_to(200);
  EXPECT_EQ(sys.count(SysCall::kFtruncate), 0);
  file.cut_to(30);
  EXPECT_EQ(fs::file_size("F"), 30u);
  DosFile null = DosFile::open(sys, "/dev/null", "/DEV/NULL");
  null.cut_to(0);
  EXPECT_EQ(sys.count(SysCall::kFtruncate), 1);
}

TEST_F(DosFileTest, FailingCutOrCloseIsAnError) {
  write_file("F", pattern_bytes(100));
  DosFile file = DosFile::open(sys, "F", "F");
  sys.fail(SysCall::kFtruncate, 1, EIO);
  try {
    file.cut_to(10);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error::kDiskMediaError);
    EXPECT_EQ(e.file(), "F");
    EXPECT_EQ(e.detail(), "cutting");
  }
  sys.fail(SysCall::kClose, 1, EDQUOT);
  EXPECT_EQ(error_of([&] { file.close(); }), error::kDiskFull);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(error_of([&] { file.close(); }), 0) << "closing twice does nothing";
}

TEST_F(DosFileTest, AFailingMeasureIsAnError) {
  write_file("F", pattern_bytes(10));
  DosFile file = DosFile::open(sys, "F", "F");
  sys.fail(SysCall::kFstat, 2, EIO);
  EXPECT_EQ(error_of([&] { file.length(); }), error::kDiskMediaError);
}

TEST_F(DosFileTest, TheDestructorAndAMoveClose) {
  {
    DosFile a = DosFile::open(sys, "F", "F");
    DosFile b = std::move(a);
    // A moved-from file is closed: that is what this looks at.
    EXPECT_FALSE(a.is_open());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(b.is_open());
    // The target holds no file after the move above, so this assignment closes nothing.
    a = DosFile::open(sys, "G", "G");
    b = std::move(a);  // closes the first file
    EXPECT_EQ(sys.count(SysCall::kClose), 1);
  }
  // Leaving the block closes G through b; a was emptied by the last move and adds no close.
  EXPECT_EQ(sys.count(SysCall::kClose), 2);
}

TEST_F(DosFileTest, LengthsAreSixtyFourBit) {
  // Cut to 32 bits this would read as 1 GiB and 3 bytes, so a narrow type anywhere on the way
  // shows up.
  const std::int64_t size = (std::int64_t{5} << 30) + 3;  // 5 GiB and 3 bytes, sparse
  {
    DosFile file = DosFile::open(sys, "BIG", "BIG");
    fs::resize_file("BIG", static_cast<std::uintmax_t>(size));
    // The file grew by way of its path after it was opened, so the length must be asked of the
    // system and not remembered from the open.
    EXPECT_EQ(file.length(), size);
    std::vector<std::uint8_t> buf(8, 0xFF);
    EXPECT_EQ(file.read_at(size - 3, buf).bytes, 3u);
    // The buffer was filled with 0xFF, so a zero proves that the hole in the file was really read.
    EXPECT_EQ(buf[0], 0);
  }
}

// An output pipe is written through a write-only handle: once its reader has gone, a write
// fails (EPIPE, reported as an error) instead of waiting for ever on the program's own read end.
TEST_F(DosFileTest, AnOutputPipeIsWriteOnlySoAGoneReaderIsAnError) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  // A non-blocking open for reading returns at once without a writer. It must come first: with a
  // reader present, the write-only open below does not block this single thread.
  const int reader = ::open("PIPE", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DosFile out = DosFile::open_output(sys, "PIPE", "PIPE");
  EXPECT_EQ(out.access(), FileAccess::kWriteOnly);
  const std::vector<std::uint8_t> data(100, 'x');
  EXPECT_EQ(out.write(data).err, 0);
  char got[100];
  EXPECT_EQ(::read(reader, got, sizeof got), 100);
  ::close(reader);
  // With the default action SIGPIPE would end the process before write could return EPIPE.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the program runs
  EXPECT_EQ(out.write(data).err, EPIPE);
  std::signal(SIGPIPE, previous);
}

// With a wait, an output pipe is opened and written without blocking: the wait runs while the
// pipe has no reader and while it is full, and it can end the waiting by throwing.
TEST_F(DosFileTest, AnOutputPipeWaitsWithTheWaitUntilItsReaderComes) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  int reader = -1;
  int waits = 0;
  // A non-blocking open for writing fails while the pipe has no reader. Two waits do nothing and
  // the third opens the reader, so the next try succeeds and the count stays at 3.
  const PipeWait wait = [&] {
    if (++waits == 3)
      reader = ::open("PIPE", O_RDONLY | O_NONBLOCK);
  };
  DosFile out = DosFile::open_output(sys, "PIPE", "PIPE", wait);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(out.access(), FileAccess::kWriteOnly);

  // More than the pipe holds: the wait runs while it is full, and the reader drains it there.
  const std::vector<std::uint8_t> data = pattern_bytes(1 << 20);
  std::vector<std::uint8_t> got;
  waits = 0;
  // Runs on the writing thread, in the middle of a write. The reader is non-blocking, so read
  // gives -1 once the pipe is empty and the loop ends; a blocking one would hang, since the write
  // ends stay open.
  const PipeWait drain = [&] {
    ++waits;
    std::uint8_t buf[65536];
    ssize_t n;
    while ((n = ::read(reader, buf, sizeof buf)) > 0)
      got.insert(got.end(), buf, buf + n);
  };
  DosFile drained = DosFile::open_output(sys, "PIPE", "PIPE", drain);
  const IoResult w = drained.write(data);
  EXPECT_EQ(w.err, 0);
  EXPECT_EQ(w.bytes, data.size());
  EXPECT_EQ(drained.position(), static_cast<std::int64_t>(data.size()));
  EXPECT_GT(waits, 0);
  // The write returns once the pipe has taken the last bytes, so what still sits in it is fetched
  // here before comparing.
  drain();
  EXPECT_EQ(got, data);
  ::close(reader);
}

TEST_F(DosFileTest, AWaitThatThrowsEndsTheWaitForAReader) {
  ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
  // A type unrelated to RuntimeError shows that the exception comes out of open_output unchanged.
  struct Ended {};
  EXPECT_THROW(DosFile::open_output(sys, "PIPE", "PIPE", [] { throw Ended{}; }), Ended);
  EXPECT_EQ(sys.count(SysCall::kClose), 0) << "nothing was opened";
}

TEST_F(DosFileTest, AnOutputFileOpensAsAnyFile) {
  DosFile out = DosFile::open_output(sys, "NEW.BIN", "NEW.BIN");
  EXPECT_EQ(out.access(), FileAccess::kReadWrite);
  EXPECT_TRUE(fs::exists("NEW.BIN"));
}

// An input is only read: whatever it names, opening it leaves the disk as it was.
struct InputCase {
  // Becomes the end of the test's name, so gtest needs it unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* path;
  bool open;   // a file to read; else reported as missing
  int number;  // the error raised instead, 0 for none
};

// gtest finds this by the type's namespace; without it a case would be printed as raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

class InputOpen : public DosFileTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputOpen, NeverCreatesOrChangesAnything) {
  const InputCase& c = GetParam();
  write_file("DATA.BIN", std::string("abc"));
  fs::create_directory("D");
  // An open with O_CREAT would follow the link and create D/GONE, which the end of the test looks
  // for.
  fs::create_symlink("D/GONE", "LINK");  // a symbolic link to a file that is not there
  const auto before = fs::last_write_time("DATA.BIN");
  DosFile file;
  EXPECT_EQ(error_of([&] { file = DosFile::open_input(sys, c.path, c.path); }), c.number);
  // A missing input raises nothing and gives a file that is not open, so a caller has to ask
  // is_open() before reading.
  EXPECT_EQ(file.is_open(), c.open);
  if (c.open) {
    EXPECT_EQ(file.access(), FileAccess::kReadOnly);
    EXPECT_EQ(file.length(), 3);
  }
  // Covers each open that was tried, also in the cases that end in an error.
  for (int flags : sys.open_flags())
    EXPECT_EQ(flags & (O_ACCMODE | O_CREAT | O_TRUNC), O_RDONLY);
  file.close();
  EXPECT_EQ(fs::last_write_time("DATA.BIN"), before);
  EXPECT_FALSE(fs::exists("NOSUCH.TXT"));
  EXPECT_FALSE(fs::exists("D/GONE"));
  EXPECT_FALSE(fs::exists("NOWHERE"));
}

INSTANTIATE_TEST_SUITE_P(
    DosFile, InputOpen,
    ::testing::Values(InputCase{"existing", "DATA.BIN", true, 0},
                      InputCase{"missing", "NOSUCH.TXT", false, 0},
                      InputCase{"missing_in_a_folder", "D/NOSUCH.TXT", false, 0},
                      InputCase{"dangling_link", "LINK", false, 0},
                      InputCase{"missing_folder", "NOWHERE/NOSUCH.TXT", false,
                                error::kPathNotFound},
                      InputCase{"a_file_as_folder", "DATA.BIN/X", false, error::kPathNotFound},
                      InputCase{"directory", "D", false, error::kPathFileAccessError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DosFileTest, AnUnreadableInputIsRefusedWhenOpened) {
  write_file("IN", std::string("abc"));
  sys.fail(SysCall::kOpen, 1, EACCES);
  EXPECT_EQ(error_of([&] { DosFile::open_input(sys, "IN", "IN"); }), error::kPathFileAccessError);
  EXPECT_EQ(sys.count(SysCall::kOpen), 1) << "no fallback that could write";
}

// Run on a pseudo-terminal (it stands in as standard error for the test), the terminal's own
// device name is refused; another terminal is not the program's.
TEST_F(DosFileTest, TheTerminalDeviceItselfIsADeviceName) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_EQ(error_of([&] { DosFile::open(sys, slave_name, "PTS"); }), 0) << "not ours yet";
  const int saved_stderr = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);
  const int as_output = error_of([&] { DosFile::open(sys, slave_name, "PTS"); });
  const int as_input = error_of([&] { DosFile::open_input(sys, slave_name, "PTS"); });
  ::dup2(saved_stderr, STDERR_FILENO);
  ::close(saved_stderr);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(as_output, error::kBadFileMode);
  EXPECT_EQ(as_input, error::kBadFileMode);
}

TEST_F(DosFileTest, OtherCharacterDevicesAreFiles) {
  EXPECT_EQ(error_of([&] { DosFile::open(sys, "/dev/null", "/DEV/NULL"); }), 0);
  // Together with the test above: error 54 is for the program's own terminal, not for character
  // devices as such.
  EXPECT_EQ(error_of([&] { DosFile::open_input(sys, "/dev/zero", "/DEV/ZERO"); }), 0);
}

}  // namespace
}  // namespace tarnwell::platform
