// One file job of the command line through the system-call seam: each call of a replacement
// failing in turn leaves the original as it was, no temporary behind, and a message that names
// the file; what the replacement carries of the original (mode, extended attributes, ACL), and
// that it is never wider than the original when its ACL cannot come.
#include "cli/job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/bytes.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"
#include "support/transformed.h"

namespace tarnwell::cli {
namespace {

namespace fs = std::filesystem;
using testing::FaultySys;
using testing::SysCall;

constexpr std::size_t kMiB = 1 << 20;

class CliJobTest : public ::testing::Test {
 protected:
  JobResult run(const FileTask& task, platform::Sys& sys) {
    Report report(/*quiet=*/true, /*verbose=*/false);
    const JobSettings settings{ks, 0, false, false, 0644, job::RangeSplit{}, sys};
    return run_task(task, settings, report);
  }
  JobResult in_place(platform::Sys& sys) { return run({"f", Destination::kInPlace, ""}, sys); }

  bool temporary_left() const {
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().rfind(".tarnwell-", 0) == 0)
        return true;
    return false;
  }

  testing::TempDir dir;
  cipher::KeySchedule ks = cipher::schedule_for("2B7E1516");
};

TEST_F(CliJobTest, EachCallOfAReplacementFailingLeavesTheOriginal) {
  const auto original = testing::pattern_bytes(3 * kMiB);
  const struct {
    SysCall call;
    int nth;
    int err;
  } cases[] = {
      {SysCall::kMkostemp, 1, ENOSPC}, {SysCall::kRead, 2, EIO},  {SysCall::kWrite, 2, EIO},
      {SysCall::kWrite, 1, EDQUOT},    {SysCall::kFsync, 1, EIO}, {SysCall::kFchmod, 1, EPERM},
      {SysCall::kRename, 1, EXDEV},    {SysCall::kClose, 1, EIO},
  };
  for (const auto& c : cases) {
    testing::write_file("f", original);
    FaultySys sys;
    sys.fail(c.call, c.nth, c.err);
    const JobResult r = in_place(sys);
    const std::string what = std::to_string(static_cast<int>(c.call)) + "/" + std::to_string(c.nth);
    EXPECT_EQ(r.end, JobEnd::kFailed) << what;
    EXPECT_EQ(r.name, "f") << what;
    EXPECT_EQ(r.reason, platform::system_reason(c.err)) << what;
    EXPECT_EQ(testing::read_file("f"), original) << what << ": the original changed";
    EXPECT_FALSE(temporary_left()) << what;
  }
}

// The stored form of an access ACL: owner rw, a named user rw, owning group none, mask rw,
// others none (what `setfacl -m u:nobody:rw` makes of a 0600 file).
std::vector<std::uint8_t> acl_with_named_user() {
  std::vector<std::uint8_t> acl = {2, 0, 0, 0};
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    for (int i = 0; i < 2; ++i)
      acl.push_back(static_cast<std::uint8_t>(tag >> (8 * i)));
    for (int i = 0; i < 2; ++i)
      acl.push_back(static_cast<std::uint8_t>(perm >> (8 * i)));
    for (int i = 0; i < 4; ++i)
      acl.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
  };
  entry(0x01, 6, 0xFFFFFFFF);  // the owner
  entry(0x02, 6, 65534);       // nobody
  entry(0x04, 0, 0xFFFFFFFF);  // the owning group
  entry(0x10, 6, 0xFFFFFFFF);  // the mask
  entry(0x20, 0, 0xFFFFFFFF);  // others
  return acl;
}

mode_t mode_of(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0);
  return st.st_mode & 07777;
}

TEST_F(CliJobTest, TheReplacementCarriesTheAclAndIsNeverWider) {
  testing::write_file("f", testing::pattern_bytes(1000));
  ::chmod("f", 0600);
  const auto acl = acl_with_named_user();
  if (::setxattr("f", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system takes no ACLs: " << platform::system_reason(errno);
  ASSERT_EQ(::setxattr("f", "user.note", "kept", 4, 0), 0);
  ASSERT_EQ(mode_of("f"), 0660u) << "the ACL's mask stands as the group's bits";

  FaultySys sys;
  ASSERT_EQ(in_place(sys).end, JobEnd::kDone);
  EXPECT_EQ(mode_of("f"), 0660u);
  std::vector<std::uint8_t> carried(acl.size());
  EXPECT_EQ(::getxattr("f", "system.posix_acl_access", carried.data(), carried.size()),
            static_cast<ssize_t>(acl.size()));
  EXPECT_EQ(carried, acl) << "the named user keeps its access, the owning group has none";
  char note[8] = {};
  EXPECT_EQ(::getxattr("f", "user.note", note, sizeof note), 4);

  // Where the ACL cannot come over, the group gets its own share (none), not the mask's.
  FaultySys no_acls;
  no_acls.fail(SysCall::kFsetxattr, 1, ENOTSUP, FaultySys::kForever);
  ::setxattr("f", "system.posix_acl_access", acl.data(), acl.size(), 0);
  ASSERT_EQ(in_place(no_acls).end, JobEnd::kDone);
  EXPECT_EQ(mode_of("f"), 0600u);

  // A new output takes the input's own permission bits, without the ACL or its mask.
  ::setxattr("f", "system.posix_acl_access", acl.data(), acl.size(), 0);
  ASSERT_EQ(run({"f", Destination::kFile, "out"}, sys).end, JobEnd::kDone);
  EXPECT_EQ(mode_of("out") & 0770, 0600u & 0770);
  EXPECT_LT(::getxattr("out", "system.posix_acl_access", nullptr, 0), 0);
}

}  // namespace
}  // namespace tarnwell::cli
