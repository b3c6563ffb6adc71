#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/sys.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"

namespace tarnwell::platform {
namespace {

using testing::FaultySys;
using testing::SysCall;

// Each refusal the system can give, the DOS extended error code it stands for (0: none) and the
// error number the program reports for it.
struct ErrnoRow {
  int err;
  int dos;
  int number;
};

// Keeps the test names that ctest lists short.
void PrintTo(const ErrnoRow& c, std::ostream* os) {
  *os << "errno " << c.err;
}

class ErrnoTable : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoTable, MapsThroughTheDosCode) {
  const ErrnoRow row = GetParam();
  EXPECT_EQ(dos_code_for_errno(row.err), row.dos);
  EXPECT_EQ(error_number_for_errno(row.err), row.number);
}

// The same refusal given by the system when a file is opened reaches the program as that error
// number, whichever of the three opens it stops.
TEST_P(ErrnoTable, ARefusedOpenRaisesItsNumber) {
  const ErrnoRow row = GetParam();
  testing::TempDir dir;
  FaultySys sys;
  sys.fail(SysCall::kOpen, 1, row.err, FaultySys::kForever);
  try {
    DosFile::open(sys, "F", "F");
    FAIL() << "opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), row.number);
    EXPECT_EQ(e.file(), "F");
    EXPECT_EQ(e.reason(), system_reason(row.err));
    EXPECT_EQ(e.detail(), "") << "opening it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ErrnoTable,
    ::testing::Values(ErrnoRow{ENOENT, 3, 76}, ErrnoRow{ENOTDIR, 3, 76}, ErrnoRow{ELOOP, 3, 76},
                      ErrnoRow{EACCES, 5, 75}, ErrnoRow{EPERM, 5, 75}, ErrnoRow{EISDIR, 5, 75},
                      ErrnoRow{EROFS, 19, 70}, ErrnoRow{EMFILE, 4, 67}, ErrnoRow{ENFILE, 4, 67},
                      ErrnoRow{EIO, 30, 72}, ErrnoRow{ENXIO, 21, 71}, ErrnoRow{ENODEV, 21, 71},
                      ErrnoRow{EBUSY, 32, 70}, ErrnoRow{ETXTBSY, 32, 70},
                      ErrnoRow{ENAMETOOLONG, 0, 64}, ErrnoRow{ENOSPC, 0, 61},
                      ErrnoRow{EDQUOT, 0, 61}, ErrnoRow{EFBIG, 0, 61}, ErrnoRow{EINVAL, 0, 75},
                      ErrnoRow{EBADF, 0, 75}, ErrnoRow{ESPIPE, 0, 75}),
    [](const ::testing::TestParamInfo<ErrnoRow>& info) {
      return std::string(strerrorname_np(info.param.err));
    });

TEST(DosCodeTable, EveryCodeHasItsNumber) {
  const std::pair<int, int> rows[] = {
      {0, 51},  {1, 75},   {2, 53},  {3, 76},  {4, 67},  {5, 75},  {6, 51},  {7, 241}, {8, 7},
      {9, 241}, {10, 241}, {11, 51}, {12, 51}, {13, 51}, {14, 68}, {15, 68}, {16, 75}, {17, 74},
      {18, 53}, {19, 70},  {20, 68}, {21, 71}, {22, 51}, {23, 72}, {24, 51}, {25, 72}, {26, 72},
      {27, 72}, {28, 27},  {29, 72}, {30, 72}, {31, 57}, {32, 70}, {33, 70}, {34, 75}, {88, 75},
  };
  for (const auto& [dos, number] : rows)
    EXPECT_EQ(error_number_for_dos(dos), number) << dos;
}

TEST(RuntimeError, TheSystemsReasonInLowerCase) {
  EXPECT_EQ(system_reason(EISDIR), "is a directory");
  EXPECT_EQ(system_reason(ENOSPC), "no space left on device");
  EXPECT_EQ(system_reason(EIO), "input/output error");
  EXPECT_EQ(system_reason(ENOENT), "no such file or directory");
}

TEST(RuntimeError, CarriesNumberAndDetail) {
  try {
    raise_errno(ENOSPC, "writing OUT.BIN");
    FAIL() << "nothing raised";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 61);
    EXPECT_EQ(e.detail(), "writing OUT.BIN");
    EXPECT_EQ(error_words(e.number()), "disk full");
  }
}

}  // namespace
}  // namespace tarnwell::platform
