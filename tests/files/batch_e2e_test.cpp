// Batch runs of the real program (TARNWELL_BIN): /KW= /FI= /FO= in a fresh directory, its exit
// status, what it writes to stdout and stderr, and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/transformed.h"

namespace tarnwell::files {
namespace {

namespace fs = std::filesystem;
using tarnwell::testing::pattern_bytes;
using tarnwell::testing::read_file;
using tarnwell::testing::write_file;

// Eight characters long; a keyword of seven is refused below.
constexpr const char* kKeyword = "3A7F19C2";

// The status is the exit code, or 128 plus the signal number if a signal ended the program. Peak
// memory is in KiB, the unit Linux reports.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  long max_rss_kib = 0;
};

std::string text_of(const fs::path& path) {
  const auto bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

class BatchE2eTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so no test goes on without a
  // program to start.
  void SetUp() override {
    const char* bin = std::getenv("TARNWELL_BIN");
    // The program is a build dependency of these tests: missing, it is a failure, not a skip.
    ASSERT_NE(bin, nullptr) << "TARNWELL_BIN is not set";
    ASSERT_TRUE(fs::exists(bin)) << bin << " is not there";
    // The path is made absolute so that starting the program does not depend on the directory it
    // is run from.
    bin_ = fs::absolute(bin).string();
  }

  // Runs the program with these arguments; stdin is empty, stdout and stderr are kept.
  RunResult run(const std::vector<std::string>& args) {
    // The output goes to files rather than pipes, so a program that writes a lot cannot block
    // while the parent is waiting for it.
    const fs::path out = dir.path() / ".stdout";
    const fs::path err = dir.path() / ".stderr";
    const pid_t pid = ::fork();
    // The child points its three standard streams elsewhere before the exec, which keeps them. If
    // the exec fails, _exit ends the child with 127 without running the exit handlers or flushing
    // the buffers inherited from the test process.
    if (pid == 0) {
      const int in_fd = ::open("/dev/null", O_RDONLY);
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in_fd, 0);
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      std::vector<char*> argv;
      argv.push_back(bin_.data());
      // execv wants writable char pointers and the arguments are const, so it gets pointers into
      // copies. The vector must not grow once those pointers are taken.
      std::vector<std::string> copies = args;
      for (std::string& a : copies)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin_.c_str(), argv.data());
      ::_exit(127);
    }
    RunResult r;
    int wstatus = 0;
    // wait4 gives the usage of this one child; the total for all children would carry over the
    // peak of an earlier, larger run.
    rusage usage{};
    ::wait4(pid, &wstatus, 0, &usage);
    // A program killed by signal 9, for example, is reported as 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = text_of(out);
    r.err = text_of(err);
    r.max_rss_kib = usage.ru_maxrss;
    // The captured streams are deleted so that they do not stay among the files a test leaves
    // behind.
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  RunResult batch(const std::string& in, const std::string& out, const char* keyword = kKeyword) {
    return run({std::string("/KW=") + keyword, "/FI=" + in, "/FO=" + out});
  }

  // The expected bytes are always made with kKeyword, so they match only runs that use that
  // keyword, in either case of its letters.
  static std::vector<std::uint8_t> transformed(const std::vector<std::uint8_t>& input) {
    return testing::transformed(kKeyword, input);
  }

  // Empty text passes as well.
  static bool only_new_lines(const std::string& text) {
    return text.find_first_not_of('\n') == std::string::npos;
  }

  testing::TempDir dir;
  std::string bin_;
};

TEST_F(BatchE2eTest, TransformsTheInputIntoTheOutput) {
  // The sizes lie around the 512-byte block: a lone byte, one byte short, exactly one block and
  // one byte over. The last is over 5 MiB and also ends in a partial block.
  for (const std::size_t size : {std::size_t{1}, std::size_t{511}, std::size_t{512},
                                 std::size_t{513}, std::size_t{(5 << 20) + 123}}) {
    const auto input = pattern_bytes(size, static_cast<std::uint32_t>(size));
    write_file("IN.BIN", input);
    // Without this, a run that wrote nothing could be judged by the file of the size before.
    fs::remove("OUT.BIN");
    const RunResult r = batch("IN.BIN", "OUT.BIN");
    EXPECT_EQ(r.status, 0) << size << ": " << r.err;
    EXPECT_EQ(read_file("OUT.BIN"), transformed(input)) << size;
    EXPECT_EQ(read_file("IN.BIN"), input);
    EXPECT_TRUE(only_new_lines(r.out)) << size << ": " << r.out;
    // The key schedule's empty line, and the new line after the whole blocks if there are any.
    EXPECT_EQ(r.out, size < 512 ? "\n" : "\n\n") << size;
    EXPECT_EQ(r.err, "");
  }
}

// The transform combines each byte with a keystream by exclusive or, so a second run with the same
// keyword undoes the first.
TEST_F(BatchE2eTest, ARoundTripGivesTheInputBack) {
  const auto input = pattern_bytes(70'000);
  write_file("CLEAR", input);
  ASSERT_EQ(batch("CLEAR", "CIPHER").status, 0);
  ASSERT_EQ(batch("CIPHER", "BACK").status, 0);
  EXPECT_EQ(read_file("BACK"), input);
}

TEST_F(BatchE2eTest, InPlaceAndALongerOutputIsCut) {
  const auto input = pattern_bytes((2 << 20) + 5);
  write_file("F", input);
  // Input and output are one file here, so a block overwritten before it was read would spoil the
  // result.
  ASSERT_EQ(batch("F", "F").status, 0);
  EXPECT_EQ(read_file("F"), transformed(input));

  write_file("IN", input);
  // The old file is almost 1 MiB longer than the input; any tail left in place would make the
  // comparison fail.
  write_file("OLD", pattern_bytes(3 << 20, 9));
  ASSERT_EQ(batch("IN", "OLD").status, 0);
  EXPECT_EQ(read_file("OLD"), transformed(input));
}

TEST_F(BatchE2eTest, ALowerCaseTailFindsTheFilesWhateverTheirCase) {
  const auto input = pattern_bytes(1000);
  write_file("in.bin", input);
  // The lower-case keyword must give the same bytes as kKeyword, since the expected output is
  // built from that.
  const RunResult r = run({"/kw=3a7f19c2", "/fi=in.bin", "/fo=out.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("OUT.BIN"), transformed(input)) << "a new output is named in upper case";
  EXPECT_FALSE(fs::exists("out.bin"));
}

// Two files whose names differ only in case: the one named as typed is written, the other
// left alone; a name that is neither is refused, never guessed.
TEST_F(BatchE2eTest, TheFileNamedAsTypedIsChangedAndNoOther) {
  const auto input = pattern_bytes(1500);
  write_file("other.txt", input);
  write_file("data.bin", std::string("lower"));
  write_file("Data.bin", std::string("capital"));
  RunResult r = run({"/KW=3A7F19C2", "/FI=other.txt", "/FO=data.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file("data.bin"), transformed(input));
  EXPECT_EQ(text_of("Data.bin"), "capital");

  // This spelling matches neither file exactly and both when case is ignored. The run must fail,
  // name both candidates and change neither, so data.bin still holds the first run's output.
  r = run({"/KW=3A7F19C2", "/FI=other.txt", "/FO=DATA.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("error 64"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Data.bin, data.bin"), std::string::npos) << r.err;
  EXPECT_EQ(text_of("Data.bin"), "capital");
  EXPECT_EQ(read_file("data.bin"), transformed(input));
}

TEST_F(BatchE2eTest, AnEmptyOrMissingInputIsAParameterError) {
  write_file("EMPTY", std::string());
  for (const char* name : {"EMPTY", "MISSING"}) {
    const RunResult r = batch(name, "OUT");
    // Status 1 stands for bad parameters, and 2 for an error that ends the job, as in the disk and
    // directory tests below.
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.out.find(std::string(name) + " does not exist or has 0 length"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error in Command Line Parameters"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find_first_of("_\b"), std::string::npos)
        << "output that is no terminal gets no underscore or control byte: " << r.out;
    EXPECT_FALSE(fs::exists("OUT"));
  }
  EXPECT_FALSE(fs::exists("MISSING")) << "an input is only read, never created";
}

TEST_F(BatchE2eTest, AShortKeywordIsAParameterError) {
  write_file("IN", pattern_bytes(100));
  // All seven characters are valid hexadecimal digits, so only the length can be the reason for
  // the refusal.
  const RunResult r = batch("IN", "OUT", "1234567");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists("OUT"));
}

TEST_F(BatchE2eTest, AFullDiskIsError61AndLeavesTheInputAlone) {
  const auto input = pattern_bytes(3000);
  write_file("IN", input);
  // On Linux every write to /dev/full fails with "no space left", which gives a full disk without
  // filling one.
  const RunResult r = batch("IN", "/dev/full");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("error 61"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at line 2100"), std::string::npos) << r.err;
  EXPECT_EQ(read_file("IN"), input);
}

TEST_F(BatchE2eTest, ADirectoryAsOutputIsAnAccessError) {
  write_file("IN", pattern_bytes(3000));
  fs::create_directory("DIR");
  // The output name exists but cannot be opened for writing, so the error differs in number and
  // line from that of a failed write.
  const RunResult r = batch("IN", "DIR");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("error 75"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("at line 3970"), std::string::npos) << r.err;
}

TEST_F(BatchE2eTest, MemoryStaysFlatWhateverTheSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized build's shadow memory says nothing about the program's";
#endif
  const std::int64_t size = std::int64_t{256} << 20;
  {
    const int fd = ::open("BIG", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: only the program's memory matters
    ::close(fd);
  }
  // Output to /dev/null is discarded, so the test needs no disk space for 256 MiB.
  const RunResult r = batch("BIG", "/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  // The limit is 16 MiB, a sixteenth of the input, so a program that held the whole file in memory
  // would go far past it.
  EXPECT_LE(r.max_rss_kib, 16 * 1024);
}

}  // namespace
}  // namespace tarnwell::files
