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
  // With 0 here the number has to come from the errno itself: the DOS table gives 51 for code 0,
  // yet ENOSPC must give 61.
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
  // The refusal lasts beyond the first call, because a later attempt inside the same open could
  // otherwise succeed and raise nothing.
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
    ::testing::Values(
        ErrnoRow{ENOENT, 3, error::kPathNotFound}, ErrnoRow{ENOTDIR, 3, error::kPathNotFound},
        ErrnoRow{ELOOP, 3, error::kPathNotFound}, ErrnoRow{EACCES, 5, error::kPathFileAccessError},
        ErrnoRow{EPERM, 5, error::kPathFileAccessError},
        ErrnoRow{EISDIR, 5, error::kPathFileAccessError},
        ErrnoRow{EROFS, 19, error::kPermissionDenied}, ErrnoRow{EMFILE, 4, error::kTooManyFiles},
        ErrnoRow{ENFILE, 4, error::kTooManyFiles}, ErrnoRow{EIO, 30, error::kDiskMediaError},
        ErrnoRow{ENXIO, 21, error::kDiskNotReady}, ErrnoRow{ENODEV, 21, error::kDiskNotReady},
        ErrnoRow{EBUSY, 32, error::kPermissionDenied},
        ErrnoRow{ETXTBSY, 32, error::kPermissionDenied},
        ErrnoRow{ENAMETOOLONG, 0, error::kBadFileName}, ErrnoRow{ENOSPC, 0, error::kDiskFull},
        ErrnoRow{EDQUOT, 0, error::kDiskFull}, ErrnoRow{EFBIG, 0, error::kDiskFull},
        ErrnoRow{EINVAL, 0, error::kPathFileAccessError},
        ErrnoRow{EBADF, 0, error::kPathFileAccessError},
        ErrnoRow{ESPIPE, 0, error::kPathFileAccessError}),
    [](const ::testing::TestParamInfo<ErrnoRow>& info) {
      return std::string(strerrorname_np(info.param.err));
    });

TEST(DosCodeTable, EveryCodeHasItsNumber) {
  const std::pair<int, int> rows[] = {
      {0, error::kInternalError},        {1, error::kPathFileAccessError},
      {2, error::kFileNotFound},         {3, error::kPathNotFound},
      {4, error::kTooManyFiles},         {5, error::kPathFileAccessError},
      {6, error::kInternalError},        {7, error::kMemoryControlError},
      {8, error::kOutOfMemory},          {9, error::kMemoryControlError},
      {10, error::kMemoryControlError},  {11, error::kInternalError},
      {12, error::kInternalError},       {13, error::kInternalError},
      {14, error::kDeviceUnavailable},   {15, error::kDeviceUnavailable},
      {16, error::kPathFileAccessError}, {17, error::kRenameAcrossDisks},
      {18, error::kFileNotFound},        {19, error::kPermissionDenied},
      {20, error::kDeviceUnavailable},   {21, error::kDiskNotReady},
      {22, error::kInternalError},       {23, error::kDiskMediaError},
      {24, error::kInternalError},       {25, error::kDiskMediaError},
      {26, error::kDiskMediaError},      {27, error::kDiskMediaError},
      {28, error::kOutOfPaper},          {29, error::kDiskMediaError},
      {30, error::kDiskMediaError},      {31, error::kDeviceIoError},
      {32, error::kPermissionDenied},    {33, error::kPermissionDenied},
      {34, error::kPathFileAccessError}, {88, error::kPathFileAccessError},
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
    EXPECT_EQ(e.number(), error::kDiskFull);
    EXPECT_EQ(e.detail(), "writing OUT.BIN");
    EXPECT_EQ(error_words(e.number()), "disk full");
  }
}

}  // namespace
}  // namespace tarnwell::platform
