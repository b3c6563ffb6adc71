// The command line for scripts, through the real program: filters through pipes, outputs,
// keyword sources and their refusals, usage errors and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "cli/keyword.h"
#include "cli/run_binary.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "tarnwell/tarnwell.h"

namespace tarnwell::cli {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::RunSpec;

constexpr const char* kKeyword = "3A7F19C2";

std::string text_file(const fs::path& path) {
  const auto bytes = testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

std::string pattern(std::size_t n, std::uint32_t seed = 1) {
  const auto bytes = testing::pattern_bytes(n, seed);
  return {bytes.begin(), bytes.end()};
}

// The stream from byte `offset` on under `keyword`: what the program must write.
std::string transformed(const std::string& text, std::uint64_t offset = 0,
                        const char* keyword = kKeyword) {
  const cipher::KeySchedule ks = cipher::schedule_for(keyword);
  std::string out(text.size(), '\0');
  cipher::transform_at(ks, offset,
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                       {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  return out;
}

class CliE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program is a build dependency of these tests: missing, it is a failure, not a skip.
    ASSERT_FALSE(testing::program_path().empty()) << "TARNWELL_BIN is not set";
    ASSERT_TRUE(std::filesystem::exists(testing::program_path())) << "no program at TARNWELL_BIN";
    testing::write_file("key", std::string(kKeyword) + "\n");
  }

  // A run with the keyword from the file "key".
  static RunResult run(std::vector<std::string> args, std::string input = "") {
    args.insert(args.begin(), {"-k", "key"});
    return testing::run_program({args, std::move(input), {}, ""});
  }

  testing::TempDir dir;
};

TEST_F(CliE2eTest, AFilterThroughPipesTransformsAndComesBack) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 3}, std::size_t{5 << 20}}) {
    const std::string clear = pattern(size, static_cast<std::uint32_t>(size));
    const RunResult there = run({}, clear);
    EXPECT_EQ(there.status, 0) << size << ": " << there.err;
    EXPECT_EQ(there.err, "") << size;
    EXPECT_TRUE(there.out == transformed(clear)) << size;
    const RunResult back = run({"-"}, there.out);
    EXPECT_EQ(back.status, 0) << size;
    EXPECT_TRUE(back.out == clear) << size << ": the same command deciphers";
  }
}

TEST_F(CliE2eTest, OutputsToAFileAndToStandardOutput) {
  const std::string clear = pattern(300'000);
  testing::write_file("in", clear);
  ASSERT_EQ(::chmod("in", 0640), 0);

  RunResult r = run({"in", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "stdout holds data only";
  EXPECT_TRUE(text_file("out") == transformed(clear));
  EXPECT_EQ(fs::status("out").permissions(), fs::perms(0640)) << "the input's mode";

  r = run({"-c", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == transformed(clear));

  r = run({"-o", "-", "in"});
  EXPECT_TRUE(r.out == transformed(clear)) << "-o - is standard output";

  r = run({"-o", "fromstdin"}, clear);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_file("fromstdin") == transformed(clear)) << "no input: standard input";
}

TEST_F(CliE2eTest, AnExistingOutputIsReplacedOnlyWithForce) {
  testing::write_file("in", pattern(5000));
  testing::write_file("out", std::string("precious"));
  RunResult r = run({"in", "-o", "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwell: out: already exists (use -f to overwrite)\n");
  EXPECT_EQ(text_file("out"), "precious");

  r = run({"-f", "in", "-o", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_file("out") == transformed(pattern(5000)));

  r = run({"-f", "in", "-o", "in"});
  EXPECT_EQ(r.status, 2) << "an output that is the input is refused even with -f";
  EXPECT_NE(r.err.find("tarnwell: in: is the input itself"), std::string::npos) << r.err;
  EXPECT_TRUE(text_file("in") == pattern(5000));
}

TEST_F(CliE2eTest, AMissingInputFailsAndTheOthersAreDone) {
  testing::write_file("a", pattern(100));
  const RunResult r = run({"-c", "a", "missing", "a"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwell: missing: no such file or directory\n");
  EXPECT_TRUE(r.out == transformed(pattern(100)) + transformed(pattern(100)));
}

// A name alone reads like an input's: an output, or the folder made for one, that cannot be
// made is said to be one.
TEST_F(CliE2eTest, AnOutputThatCannotBeMadeIsSaidToBeTheOutput) {
  testing::write_file("a", pattern(100));
  testing::write_file("plain", "x");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-o", "nowhere/x", "a"}, "tarnwell: nowhere/x: the output: no such file or directory\n"},
      {{"-c", "nowhere/x"}, "tarnwell: nowhere/x: no such file or directory\n"},
      {{"--output-dir", "plain", "a"}, "tarnwell: plain: the output's folder: not a directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(CliE2eTest, EverySourceGivesTheSameKeyword) {
  const std::string clear = pattern(10'000);
  const std::string expected = transformed(clear);
  testing::write_file("crlf", std::string(kKeyword) + "\r\nsecond line\n");
  testing::write_file("bare", std::string(kKeyword));
  struct Case {
    const char* what;
    RunSpec spec;
  };
  const std::vector<Case> cases = {
      {"file with a CRLF line end", {{"--keyword-file", "crlf"}, clear, {}, ""}},
      {"file without a line end", {{"--keyword-file=bare"}, clear, {}, ""}},
      {"descriptor", {{"--keyword-fd", "3"}, clear, {}, std::string(kKeyword) + "\nmore"}},
      {"environment",
       {{"--keyword-env", "TW_KEY"}, clear, {std::string("TW_KEY=") + kKeyword}, ""}},
      {"standard input's first line, then the data",
       {{"--keyword-fd", "0"}, std::string(kKeyword) + "\n" + clear, {}, ""}},
      {"longer than 8: the rest does not count",
       {{"--keyword-env", "K"}, clear, {std::string("K=") + kKeyword + "ZZ"}, ""}},
      {"lower case hex", {{"--keyword-env", "K"}, clear, {"K=3a7f19c2"}, ""}},
  };
  for (const Case& c : cases) {
    const RunResult r = testing::run_program(c.spec);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(r.out == expected) << c.what;
  }
}

TEST_F(CliE2eTest, KeywordsThatCannotBeUsedAreRefused) {
  testing::write_file("short", std::string("1234567\n"));
  testing::write_file("empty", std::string());
  fs::create_directory("folder");
  const std::string endless(20'000, 'A');  // no line end
  const std::string longest(kLongestKeywordLine, 'A');
  struct Case {
    const char* what;
    RunSpec spec;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"shorter than 8",
       {{"-k", "short"}, "x", {}, ""},
       "the keyword is shorter than 8 characters"},
      {"an empty file", {{"-k", "empty"}, "x", {}, ""}, "the keyword is shorter than 8 characters"},
      {"a missing file",
       {{"-k", "nothere"}, "x", {}, ""},
       "tarnwell: nothere: the keyword file: no such file or directory"},
      {"a folder", {{"-k", "folder"}, "x", {}, ""}, "folder: the keyword file: is a directory"},
      {"an unset variable", {{"--keyword-env", "TW_UNSET"}, "x", {}, ""}, "TW_UNSET is not set"},
      {"a closed descriptor",
       {{"--keyword-fd", "7"}, "x", {}, ""},
       "tarnwell: descriptor 7: the keyword descriptor: bad file descriptor"},
      {"a device without line ends",
       {{"-k", "/dev/zero"}, "x", {}, ""},
       "/dev/zero: the keyword file: its first line is longer than 4096 bytes"},
      {"a stream without line ends",
       {{"--keyword-fd", "3"}, "x", {}, endless},
       "descriptor 3: the keyword descriptor: its first line is longer than 4096 bytes"},
      {"a line one byte too long",
       {{"--keyword-fd", "3"}, "x", {}, longest + "A\n"},
       "descriptor 3: the keyword descriptor: its first line is longer than 4096 bytes"},
      {"a variable too long",
       {{"--keyword-env", "K"}, "x", {"K=" + endless}, ""},
       "K: the keyword variable: its value is longer than 4096 bytes"},
      {"non-hex under --strict",
       {{"--strict", "--keyword-env", "K"}, "x", {"K=password"}, ""},
       "tarnwell: the keyword is not 8 hexadecimal characters: pairs 1, 2, 3 and 4 count as 0 "
       "(refused with --strict)"},
      {"umlauts count as one character each",
       {{"--keyword-env", "K"},
        "x",
        {"K=\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc"
         "1"},
        ""},
       "shorter than 8 characters"},
  };
  for (const Case& c : cases) {
    const RunResult r = testing::run_program(c.spec);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what << ": nothing is transformed";
  }
}

TEST_F(CliE2eTest, ALineOfTheLongestLengthIsTaken) {
  const std::string clear = pattern(1000);
  const RunResult r = testing::run_program(
      {{"--keyword-fd", "3"},
       clear,
       {},
       kKeyword + std::string(kLongestKeywordLine - 8, 'Z') + "\r\nnext line"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == transformed(clear));
}

TEST_F(CliE2eTest, ANonHexKeywordWarnsWhatCountsAndNeverShowsAKey) {
  const std::string clear = pattern(2000);
  struct Case {
    const char* keyword;
    const char* like;  // the keyword of 8 hex digits it enciphers like
    const char* says;
  };
  for (const Case& c : {Case{"password", "00000000", "pairs 1, 2, 3 and 4 count as 0"},
                        Case{"1x2yABgh", "0102AB00",
                             "pairs 1 and 2 count as their first digit alone; pair 4 counts as "
                             "0"}}) {
    const RunResult r =
        testing::run_program({{"--keyword-env", "K"}, clear, {std::string("K=") + c.keyword}, ""});
    EXPECT_EQ(r.status, 0) << c.keyword;
    EXPECT_EQ(r.err,
              std::string("tarnwell: warning: the keyword is not 8 hexadecimal characters: ") +
                  c.says + "\n");
    EXPECT_EQ(r.err.find(c.like), std::string::npos) << "a working keyword on stderr";
    EXPECT_TRUE(r.out == transformed(clear, 0, c.like)) << c.keyword;
    const RunResult quiet = testing::run_program(
        {{"-q", "--keyword-env", "K"}, clear, {std::string("K=") + c.keyword}, ""});
    EXPECT_EQ(quiet.err, "") << "-q silences warnings";
  }
}

TEST_F(CliE2eTest, UsageErrorsSayWhatIsWrong) {
  testing::write_file("a", pattern(10));
  testing::write_file("b", pattern(10));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"a"}, "a: say where its result goes: -o OUTPUT, -c"},
      {{"-o", "x", "a", "b"}, "-o takes one input"},
      {{"-c", "-S", ".x", "a"}, "choose one of -o, -c, -S and --in-place"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"-Z"}, "unknown option -Z"},
      {{"-j", "0", "-c", "a"}, "--jobs wants a whole number from 1"},
      {{"--from=-3", "-c", "a"}, "--from wants a whole number"},
      {{"-c", "a", "-o"}, "option -o wants OUTPUT"},
      {{"--keyword-env", "K"}, "give the keyword one way only"},
      {{"-", "-"}, "standard input ('-') is named more than once"},
      {{"-S", "", "a"}, "-S wants a suffix"},
      {{"--output-dir", "d", "-c", "a"}, "--output-dir goes with none of -o, -c and --in-place"},
      {{"--output-dir", "", "a"}, "--output-dir wants a folder's name"},
      {{"--output-dir", "d", "-"}, "standard input has no name to write under --output-dir"},
      {{"--in-place", "-"}, "standard input has no file to change in place; use -o or -c"},
      {{"-S", ".tw"}, "standard input has no file to name with -S; use -o or -c"},
      {{"--keyw", "K", "-c", "a"},
       "option --keyw is ambiguous: --keyword-file, --keyword-fd or --keyword-env"},
      {{"--in-place", "--f", "3", "a"},
       "option --f is ambiguous: --force, --follow-links, --from or --format"},
      {{"--version=x"}, "option --version takes no value"},
      {{"-c", "--verbose=2", "a"}, "option --verbose takes no value"},
      {{"-c", "a", "--output"}, "option --output wants OUTPUT"},
      {{"-r", "-o", "restored", "d"}, "d: is a directory, and -o takes one file"},
      {{"-v", "/KW=A1B2C3D4", "/FI=a", "/FO=b"}, "the DOS form (/KW= /FI= /FO=) takes no options"},
      {{"-c", "a", "/fo=b"}, "the DOS form (/KW= /FI= /FO=) takes no options"},
  };
  fs::create_directory("d");
  for (const Case& c : cases) {
    const RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.err.find(std::string("tarnwell: ") + c.message), std::string::npos)
        << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("\nUsage: tarnwell [OPTIONS] [FILE...]  or  tarnwell /KW=keyword "
                         "/FI=input /FO=output\n"),
              std::string::npos)
        << "both forms: " << r.err;
    EXPECT_EQ(r.err.find("A1B2C3D4"), std::string::npos) << "a keyword echoed: " << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists("restored"));
}

// A first argument that is no option: the DOS road keeps the empty tail and every tail with a
// DOS switch; the rest is the command line for scripts, options after the names too.
TEST_F(CliE2eTest, ATailWithoutDosSwitchesIsTheCommandLineForScripts) {
  const std::string clear = pattern(3000);
  testing::write_file("FILE", clear);
  RunResult r = testing::run_program({{"FILE", "-k", "key", "-o", "OUT"}, "", {}, ""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_file("OUT") == transformed(clear));
  r = testing::run_program({{"FILE", "-o", "-", "--keyword-file=key"}, "", {}, ""});
  EXPECT_TRUE(r.out == transformed(clear)) << "options after the name: " << r.err;

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"FILE"}, 1, "tarnwell: FILE: say where its result goes"},
      {{"just", "some", "words"}, 1, "tarnwell: just: say where its result goes"},
      {{"FILE", "--bogus"}, 1, "tarnwell: unknown option --bogus"},
      // The DOS road's: the empty tail needs a terminal for the interactive program, and a
      // tail with a switch anywhere, in any case, is the parameter error report.
      {{""}, 2, "the interactive program needs a terminal"},
      {{"A1B2C3D4", "/fi=FILE", "/FO=OUT2"}, 1, "Error in Command Line Parameters"},
      {{"XX/kw=A1B2C3D4/FI=FILE/FO=OUT2"}, 0, ""},
  };
  for (const Case& c : cases) {
    r = testing::run_program({c.args, "", {}, ""});
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos)
        << c.args[0] << ": " << r.out << r.err;
  }
  EXPECT_TRUE(text_file("OUT2") == transformed(clear, 0, "W=A1B2C3"))
      << "the shifted keyword of the DOS road";
}

TEST_F(CliE2eTest, HelpAndVersionAnywhere) {
  testing::write_file("a", pattern(10));
  const RunResult whole = testing::run_program({{"--help"}, "", {}, ""});
  EXPECT_EQ(whole.status, 0);
  const std::size_t scripts = whole.out.find("Usage: tarnwell [OPTIONS] [FILE...]");
  const std::size_t dos = whole.out.find("Usage: tarnwell /KW=keyword /FI=input /FO=output");
  const std::size_t interactive =
      whole.out.find("tarnwell                                   the interactive program");
  EXPECT_EQ(scripts, 0u) << "the command line for scripts leads: " << whole.out;
  EXPECT_NE(dos, std::string::npos) << whole.out;
  EXPECT_LT(scripts, dos);
  EXPECT_LT(dos, interactive) << "then the DOS form and the interactive program";
  for (const char* listed : {"--keyword-file FILE", "-h, --help", "-V, --version"})
    EXPECT_NE(whole.out.find(listed), std::string::npos) << listed;

  const RunResult version = testing::run_program({{"--version"}, "", {}, ""});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tarnwell ", 0), 0u) << version.out;
  struct Case {
    std::vector<std::string> args;
    const std::string& out;
  };
  const std::vector<Case> cases = {
      {{"-h"}, whole.out},
      {{"-k", "key", "--help"}, whole.out},
      {{"a", "-c", "--he"}, whole.out},
      {{"-c", "--help", "--bogus", "a"}, whole.out},
      {{"-V"}, version.out},
      {{"-k", "key", "-c", "a", "--version"}, version.out},
      {{"-qV"}, version.out},
      {{"--vers"}, version.out},
  };
  for (const Case& c : cases) {
    const RunResult r = testing::run_program({c.args, "", {}, ""});
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.err, "") << c.args[0];
  }

  testing::write_file("IN", pattern(700));
  const RunResult r =
      testing::run_program({{std::string("/KW=") + kKeyword, "/FI=IN", "/FO=OUT"}, "", {}, ""});
  EXPECT_EQ(r.status, 0) << "a DOS command line still runs the batch road";
  EXPECT_TRUE(text_file("OUT") == transformed(pattern(700)));
}

// One rule for a keyword with characters beyond ASCII: the installed library, the command line's
// sources and /KW= (through code page 437) give the same cipher text, and refuse alike.
TEST_F(CliE2eTest, TheLibraryAndBothCommandLinesReadAKeywordAlike) {
  const std::string clear = pattern(5000);
  testing::write_file("IN", clear);
  const std::vector<std::string> keywords = {
      "1\u00e4A2B3C4",         // a umlaut: in the code page
      "\u00e4\u00f612345678",  // two letters of the code page first
      "A1\u4e2d2B3C4D",        // a character the code page lacks
      "\U0001f6001B2C3D4",     // four bytes
      "A1B2\377C3D4",          // a byte that is no UTF-8
      "A1B2C3D4\u00e4",        // past the 8 that count
  };
  for (const std::string& keyword : keywords) {
    const tarnwell::Key key(keyword);
    std::string expected = clear;
    tarnwell::transform(key, 0,
                        {reinterpret_cast<std::uint8_t*>(expected.data()), expected.size()});
    const RunResult env =
        testing::run_program({{"-q", "--keyword-env", "K"}, clear, {"K=" + keyword}, ""});
    EXPECT_EQ(env.status, 0) << keyword << ": " << env.err;
    EXPECT_TRUE(env.out == expected) << keyword << ": -k and the library differ";
    fs::remove("OUT");
    const RunResult dos =
        testing::run_program({{"/KW=" + keyword, "/FI=IN", "/FO=OUT"}, "", {}, ""});
    EXPECT_EQ(dos.status, 0) << keyword;
    EXPECT_TRUE(text_file("OUT") == expected) << keyword << ": /KW= and the library differ";
  }
  // Seven characters in thirteen bytes: too short for all three.
  const std::string seven = "\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc1";
  EXPECT_THROW(tarnwell::Key{seven}, std::invalid_argument);
  EXPECT_EQ(testing::run_program({{"--keyword-env", "K"}, clear, {"K=" + seven}, ""}).status, 1);
  const RunResult dos = testing::run_program({{"/KW=" + seven, "/FI=IN", "/FO=OUT"}, "", {}, ""});
  EXPECT_NE(dos.out.find("Error in Command Line Parameters"), std::string::npos) << dos.out;
}

TEST_F(CliE2eTest, ASuffixEnciphersAndTheSameCommandDeciphers) {
  const std::vector<std::string> names = {"a.txt", "b", "with blank", "UPPER.Low"};
  for (std::size_t i = 0; i < names.size(); ++i)
    testing::write_file(names[i], pattern(1000 * (i + 1), static_cast<std::uint32_t>(i)));
  std::vector<std::string> args = {"-v", "-S", ".tw"};
  args.insert(args.end(), names.begin(), names.end());
  RunResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : names)
    EXPECT_NE(
        r.err.find(
            std::string("tarnwell: ").append(name).append(" -> ").append(name).append(".tw: ")),
        std::string::npos)
        << "-v: a line for each file: " << r.err;
  std::vector<std::string> back = {"-S", ".tw"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(text_file(names[i] + ".tw") ==
                transformed(pattern(1000 * (i + 1), static_cast<std::uint32_t>(i))))
        << names[i];
    fs::rename(names[i], names[i] + ".orig");
    back.push_back(names[i] + ".tw");
  }
  EXPECT_FALSE(fs::exists("upper.low.tw")) << "names are used exactly as given";
  r = run(back);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : names)
    EXPECT_TRUE(text_file(name) == text_file(name + ".orig")) << name;
}

TEST_F(CliE2eTest, InPlaceKeepsModeAndTimesAndLeavesNoTemporary) {
  const std::string clear = pattern((3 << 20) + 11);
  testing::write_file("f", clear);
  ASSERT_EQ(::chmod("f", 0751), 0);
  // As root the owner can be kept too: give the file away first.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("f", 65534, 65534), 0);
  }
  const timespec times[2] = {{1'000'000'000, 123'456'789}, {1'100'000'000, 987'654'321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "f", times, 0), 0);
  fs::create_symlink("f", "link");

  RunResult r = run({"--in-place", "link"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("link")) << "a link named is followed, not replaced";
  struct stat st {};
  ASSERT_EQ(::stat("f", &st), 0);  // before a read moves the access time
  EXPECT_TRUE(text_file("f") == transformed(clear));
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
  EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"f", "key", "link"}));

  r = run({"--in-place", "f"});
  EXPECT_TRUE(text_file("f") == clear) << "in place twice gives the file back";
}

TEST_F(CliE2eTest, RecursionSkipsSymbolicLinksUnlessAsked) {
  fs::create_directories("top/sub");
  fs::create_directories("elsewhere");
  testing::write_file("top/a", pattern(100, 1));
  testing::write_file("top/sub/b", pattern(200, 2));
  testing::write_file("elsewhere/c", pattern(300, 3));
  testing::write_file("other", pattern(400, 4));
  fs::create_symlink("../../other", "top/sub/file_link");
  fs::create_directory_symlink("../elsewhere", "top/dir_link");

  RunResult r = run({"-r", "-S", ".tw", "top"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "tarnwell: warning: top/dir_link: a symbolic link, skipped (-L follows them)\n"
            "tarnwell: warning: top/sub/file_link: a symbolic link, skipped (-L follows them)\n");
  EXPECT_TRUE(fs::exists("top/a.tw"));
  EXPECT_TRUE(fs::exists("top/sub/b.tw"));
  EXPECT_FALSE(fs::exists("top/sub/file_link.tw"));
  EXPECT_FALSE(fs::exists("elsewhere/c.tw"));
  r = run({"-q", "-r", "-S", ".q", "top"});
  EXPECT_EQ(r.err, "") << "-q: no word on the skipped links";

  r = run({"-r", "-L", "-S", ".x2", "top"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_file("top/sub/file_link.x2") == transformed(pattern(400, 4)));
  EXPECT_TRUE(text_file("elsewhere/c.x2") == transformed(pattern(300, 3)))
      << "through the link to a directory";
}

TEST_F(CliE2eTest, AnOutputDirMirrorsTheTreeAndLeavesTheOriginals) {
  fs::create_directories("top/sub/deeper");
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"top/a", pattern(500, 1)},
               {"top/sub/b", pattern(70000, 2)},
               {"top/sub/deeper/c", pattern(0, 3)}};
  for (const auto& f : files)
    testing::write_file(f.name, f.text);
  testing::write_file("lone", pattern(300, 4));
  // The outputs' folder inside the tree: its files are none of the tree's on a second run.
  RunResult r = run({"-r", "top", "lone", "--output-dir", "top/out"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& f : files) {
    EXPECT_TRUE(text_file("top/out/" + std::string(f.name).substr(4)) == transformed(f.text))
        << f.name;
    EXPECT_TRUE(text_file(f.name) == f.text) << f.name << " was changed";
  }
  EXPECT_TRUE(text_file("top/out/lone") == transformed(pattern(300, 4)));
  // Again: each output exists, refused without -f; the outputs' own folder is not walked.
  r = run({"-r", "top", "--output-dir", "top/out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tarnwell: top/out/a: already exists (use -f to overwrite)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("top/out/out"), std::string::npos) << r.err;
  // With -S the names are those -S gives; two files with one output are refused.
  r = run({"-r", "top/sub", "--output-dir", "o2", "-S", ".tw"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(text_file("o2/b.tw") == transformed(pattern(70000, 2)));
  EXPECT_TRUE(fs::exists("o2/deeper/c.tw"));
  fs::create_directories("other");
  testing::write_file("other/a", "x");
  r = run({"-r", "top/a", "other/a", "--output-dir", "o3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("other/a: its output o3/a is the output of top/a too"), std::string::npos)
      << r.err;
}

TEST_F(CliE2eTest, LinksFollowedUnderRecursionDoEachFileOnce) {
  fs::create_directories("t/b");
  testing::write_file("t/a", pattern(100, 1));
  testing::write_file("t/b/f", pattern(200, 2));
  fs::create_directory_symlink("..", "t/b/up");  // a loop: t/b/up/b/up/... is t again
  fs::create_symlink("a", "t/l");

  RunResult r = run({"-r", "-L", "-c", "t"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == transformed(pattern(100, 1)) + transformed(pattern(200, 2)))
      << r.out.size() << " bytes: each file once";
  EXPECT_EQ(r.err,
            "tarnwell: warning: t/b/up: a link to a folder already on the walk, skipped\n"
            "tarnwell: warning: t/l: is the same file as t/a (through a symbolic link), skipped: "
            "done once\n");

  r = run({"-q", "-r", "-L", "-S", ".tw", "t"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "-q: no word on the skips, and no output made twice";
  EXPECT_TRUE(text_file("t/a.tw") == transformed(pattern(100, 1)));
  EXPECT_TRUE(text_file("t/b/f.tw") == transformed(pattern(200, 2)));
  EXPECT_FALSE(fs::exists("t/l.tw"));
}

// The command to run the program under so that permission bits bind it: as root a folder of
// mode 000 is read all the same, so there it runs as nobody through setpriv (none when setpriv
// is missing or may not change the user); any other user is bound already.
std::optional<std::vector<std::string>> as_bound_by_permissions() {
  if (::geteuid() != 0)
    return std::vector<std::string>{};
  const std::vector<std::string> setpriv = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
    return std::nullopt;
  return setpriv;
}

TEST_F(CliE2eTest, AFolderThatCannotBeReadIsNamedAndTheWalkGoesOn) {
  const auto under = as_bound_by_permissions();
  if (!under) {
    GTEST_SKIP() << "root without a working setpriv: no user whom permission bits bind";
  }
  const std::vector<std::string> made = {"u", "u/a", "u/a/f", "u/b", "u/b/f", "u/c", "u/c/f"};
  for (const std::string& name : made) {
    if (name.back() == 'f')
      testing::write_file(name, pattern(50, static_cast<std::uint32_t>(name[2])));
    else
      fs::create_directory(name);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod("key", 0644), 0);
  ASSERT_EQ(::chmod("u/b", 0), 0);
  const RunResult r =
      testing::run_program({{"-k", "key", "-r", "-v", "-S", ".tw", "u"}, "", {}, ""}, *under);
  ASSERT_EQ(::chmod("u/b", 0755), 0);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("tarnwell: u/b: permission denied\n"), std::string::npos) << r.err;
  for (const char* done : {"u/a/f", "u/c/f"})
    EXPECT_TRUE(text_file(std::string(done) + ".tw") ==
                transformed(pattern(50, static_cast<std::uint32_t>(done[2]))))
        << done << ": " << r.err;
}

TEST_F(CliE2eTest, AFileNamedTwiceIsDoneInPlaceOnce) {
  testing::write_file("f", pattern(1000));
  fs::create_symlink("f", "link");
  const RunResult r = run({"--in-place", "f", "./f", "link"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tarnwell: ./f: is the same file as f"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tarnwell: link: is the same file as f"), std::string::npos) << r.err;
  EXPECT_TRUE(text_file("f") == transformed(pattern(1000))) << "once, not back again";
}

TEST_F(CliE2eTest, ASecondHardLinkUnderRecursionKeepsItsOldContent) {
  fs::create_directory("h");
  testing::write_file("h/a", pattern(500));
  fs::create_hard_link("h/a", "h/b");
  const RunResult r = run({"-r", "--in-place", "h"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwell: h/b: is the same file as h/a, skipped: it keeps its old content\n");
  EXPECT_TRUE(text_file("h/a") == transformed(pattern(500)));
  EXPECT_TRUE(text_file("h/b") == pattern(500)) << "as the message says";
}

TEST_F(CliE2eTest, AFileBothReadAndWrittenIsLeftAsItWasWhateverTheJobs) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::vector<std::string> both;  // the files named as both
  };
  const std::vector<Case> cases = {
      {"x and x.tw", {"notes", "notes.tw"}, {"notes", "notes.tw"}},
      {"a hard link", {"a", "b"}, {"a", "b.tw"}},
      {"a symbolic link", {"r", "s"}, {"r", "s.tw"}},
  };
  const std::vector<std::string> files = {"notes", "notes.tw", "a", "b", "r", "s", "other"};
  for (const char* jobs : {"1", "2"}) {
    for (std::size_t i = 0; i < files.size(); ++i)
      testing::write_file(files[i], pattern(1000, static_cast<std::uint32_t>(i)));
    if (!fs::exists("b.tw"))
      fs::create_hard_link("a", "b.tw");
    if (!fs::is_symlink("s.tw"))
      fs::create_symlink("r", "s.tw");
    for (const Case& c : cases) {
      std::vector<std::string> args = {"-f", "-j", jobs, "-S", ".tw", "other"};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      const RunResult r = run(args);
      EXPECT_EQ(r.status, 2) << c.what << " -j" << jobs;
      for (const std::string& name : c.both)
        EXPECT_NE(r.err.find("tarnwell: " + name + ": is both "), std::string::npos)
            << c.what << " -j" << jobs << ": " << r.err;
      EXPECT_NE(r.err.find("; left as it was\n"), std::string::npos) << r.err;
      for (std::size_t i = 0; i + 1 < files.size(); ++i)
        EXPECT_TRUE(text_file(files[i]) == pattern(1000, static_cast<std::uint32_t>(i)))
            << c.what << " -j" << jobs << ": " << files[i] << " changed";
      EXPECT_TRUE(text_file("other.tw") == transformed(pattern(1000, 6))) << "the rest is done";
    }
  }
}

TEST_F(CliE2eTest, TheKeywordFileIsNeverOneOfTheJobs) {
  fs::create_directories("archive/sub");
  testing::write_file("archive/tarnwell.key", std::string(kKeyword) + "\n");
  testing::write_file("archive/sub/doc", pattern(1000));
  const std::vector<std::string> args = {"-k", "archive/tarnwell.key", "-r", "--in-place",
                                         "archive"};
  for (const bool back : {false, true}) {
    const RunResult r = testing::run_program({args, "", {}, ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "tarnwell: warning: archive/tarnwell.key: the keyword file of this run, skipped\n")
        << "the keyword is still 8 hexadecimal digits";
    EXPECT_EQ(text_file("archive/tarnwell.key"), std::string(kKeyword) + "\n");
    EXPECT_TRUE(text_file("archive/sub/doc") == (back ? pattern(1000) : transformed(pattern(1000))))
        << (back ? "the same command deciphers" : "enciphered");
  }
  std::vector<std::string> quiet = args;
  quiet.insert(quiet.begin(), "-q");
  EXPECT_EQ(testing::run_program({quiet, "", {}, ""}).err, "") << "-q: no word on the skip";
}

TEST_F(CliE2eTest, ADirectoryWithoutRecursionIsRefused) {
  fs::create_directory("d");
  const RunResult r = run({"-S", ".tw", "d"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwell: d: is a directory (use -r for the files in it)\n");
}

TEST_F(CliE2eTest, FromFinishesAnInPlaceJobInterruptedThere) {
  const std::string clear = pattern((2 << 20) + 777, 5);
  const std::string whole = transformed(clear);
  for (const std::size_t n : {std::size_t{1}, std::size_t{512 * 3}, std::size_t{1 << 20},
                              std::size_t{(1 << 20) + 7}, clear.size()}) {
    // What the job left when it stopped at byte n: the bytes before it done, the rest not.
    testing::write_file("F", transformed(clear.substr(0, n)) + clear.substr(n));
    const RunResult r = run({"--in-place", "--from=" + std::to_string(n), "--", "F"});
    EXPECT_EQ(r.status, 0) << n << ": " << r.err;
    EXPECT_TRUE(text_file("F") == whole) << n;
  }
  testing::write_file("F", clear);
  const RunResult past = run({"--in-place", "--from", std::to_string(clear.size() + 1), "F"});
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.err.find("F: --from " + std::to_string(clear.size() + 1) + " is past its end"),
            std::string::npos)
      << past.err;
  EXPECT_TRUE(text_file("F") == clear);
}

TEST_F(CliE2eTest, FromOnAStreamWritesOnlyTheRangeFromThere) {
  const std::string clear = pattern(50'000, 8);
  testing::write_file("in", clear);
  for (const std::size_t n : {std::size_t{0}, std::size_t{4097}, clear.size()}) {
    const std::string expected = transformed(clear.substr(n), n);
    RunResult r = run({"--from", std::to_string(n)}, clear);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << n << ": from a pipe";
    r = run({"--from", std::to_string(n), "-c", "in"});
    EXPECT_TRUE(r.out == expected) << n << ": from a file";
  }
}

TEST_F(CliE2eTest, SeveralJobsAtOnceGiveWhatOneAtATimeGives) {
  const auto name = [](int i) { return std::string("f") + std::to_string(i); };
  const auto clear = [](int i) {
    return pattern(static_cast<std::size_t>(i) * 70'001, static_cast<std::uint32_t>(i));
  };
  std::vector<std::string> args = {"-j", "4", "-S", ".tw"};
  for (int i = 0; i < 24; ++i) {
    testing::write_file(name(i), clear(i));
    args.push_back(name(i));
  }
  args.push_back("missing");
  const RunResult r = run(args);
  EXPECT_EQ(r.status, 2) << "the worst of all files";
  EXPECT_EQ(r.err, "tarnwell: missing: no such file or directory\n");
  for (int i = 0; i < 24; ++i)
    EXPECT_TRUE(text_file(name(i) + ".tw") == transformed(clear(i))) << i;
}

TEST_F(CliE2eTest, DashesAreNamesAfterTheEndOfOptions) {
  testing::write_file("-v", pattern(300, 1));
  testing::write_file("-", pattern(400, 2));
  RunResult r = run({"-c", "--", "-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == transformed(pattern(300, 1))) << "a file named -v after --";
  r = run({"-c", "-"}, "from stdin");
  EXPECT_TRUE(r.out == transformed("from stdin")) << "- is standard input, even after --";
  r = run({"-c", "./-"});
  EXPECT_TRUE(r.out == transformed(pattern(400, 2))) << "./- is the file";
}

}  // namespace
}  // namespace tarnwell::cli
