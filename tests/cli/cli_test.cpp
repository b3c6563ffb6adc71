// The pieces of the command line for scripts that need no program run: option parsing by GNU
// rules, the keyword's reading rules, -S names, the plan of jobs and the progress line.
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/keyword.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/report.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"

namespace tarnwell::cli {
namespace {

Options parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tarnwell");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(args.size()), argv.data());
}

TEST(CliOptions, FollowGnuConventions) {
  Options o = parse({"-qvfk", "key", "a", "-j4", "--suffix=.x", "b"});
  EXPECT_TRUE(o.quiet && o.verbose && o.force) << "bundled flags";
  EXPECT_EQ(o.keyword.from, KeywordFrom::kFile);
  EXPECT_EQ(o.keyword.name, "key") << "the last of a bundle takes the next argument";
  EXPECT_EQ(o.jobs, 4u) << "a short option's value attached";
  EXPECT_EQ(o.suffix, ".x");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "b"})) << "names among the options";

  o = parse({"-c", "--", "-v", "-", "--from=3"});
  EXPECT_FALSE(o.verbose) << "-- ends the options";
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"-v", "-", "--from=3"}));

  o = parse({"--in-place", "--from", "12345678901", "--keyword-fd", "5", "x"});
  EXPECT_TRUE(o.in_place);
  EXPECT_EQ(o.from, 12345678901u);
  EXPECT_EQ(parse({"--from=0", "-"}).from, 0u) << "given as 0 is given";
  EXPECT_FALSE(parse({"-"}).from);
  EXPECT_EQ(o.keyword.fd, 5);

  o = parse({"--verb", "--in", "--keyword-e=K", "x"});
  EXPECT_TRUE(o.verbose && o.in_place) << "a prefix that names one option alone";
  EXPECT_EQ(o.keyword.from, KeywordFrom::kEnvironment);
  EXPECT_EQ(o.keyword.name, "K");
}

TEST(CliOptions, HelpAndVersionEndTheReadingWhereverTheyStand) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    bool version;
  };
  const std::vector<Case> cases = {
      {{"-k", "key", "--help"}, true, false},
      {{"a", "-h", "--bogus", "-j", "0"}, true, false},
      {{"-c", "--version", "--from=x"}, false, true},
      {{"-qV"}, false, true},
      {{"--vers"}, false, true},
      {{"-k", "--help", "-c"}, false, false},  // the keyword file's name
      {{"-c", "--", "--help"}, false, false},  // a file's name
  };
  for (const Case& c : cases) {
    const Options o = parse(c.args);
    EXPECT_EQ(o.help, c.help) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(o.version, c.version) << c.args[0];
  }
}

TEST(CliOptions, TheDosRoadKeepsTheEmptyTailAndEveryTailWithASwitch) {
  struct Case {
    std::vector<const char*> argv;
    bool script;
  };
  const std::vector<Case> cases = {
      {{"tarnwell"}, false},
      {{"tarnwell", ""}, false},
      {{"tarnwell", " ", "  "}, false},
      {{"tarnwell", "/KW=12345678", "/FI=a", "/FO=b"}, false},
      {{"tarnwell", "/kw=12345678"}, false},
      {{"tarnwell", "A1B2C3D4", "/Fi=IN"}, false},
      {{"tarnwell", "XX/KW=A1B2C3/FI=IN/FO=OUT"}, false},
      {{"tarnwell", "words", "and/fo=more"}, false},
      {{"tarnwell", "file"}, true},
      {{"tarnwell", "file", "-k", "key"}, true},
      {{"tarnwell", "just", "some", "words"}, true},
      {{"tarnwell", "/KW", "A1B2C3D4"}, true},
      {{"tarnwell", "--help"}, true},
      {{"tarnwell", "-h"}, true},
      {{"tarnwell", "--version"}, true},
      {{"tarnwell", "-"}, true},
      {{"tarnwell", "-k", "key"}, true},
      {{"tarnwell", "-v", "/KW=A1B2C3D4", "/FI=IN", "/FO=OUT"}, true},
      {{"tarnwell", "--in-place", "--from=5", "--", "F"}, true},
  };
  for (const Case& c : cases) {
    const int argc = static_cast<int>(c.argv.size());
    EXPECT_EQ(is_script_command_line(argc, c.argv.data()), c.script)
        << (argc > 1 ? c.argv[1] : "(none)") << (argc > 2 ? c.argv[2] : "");
  }
}

TEST(CliOptions, UsageListsEveryOption) {
  const std::string usage = usage_text();
  for (const OptionSpec& spec : option_table())
    EXPECT_NE(usage.find(std::string("--") + spec.long_name), std::string::npos) << spec.long_name;
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << usage.substr(start, end - start);
}

// A keyword's pairs as the verdict reads them: H two hex digits, 1 its first digit alone, 0 zero.
std::string readings(const KeywordVerdict& v) {
  std::string text;
  for (const PairReading r : v.pairs)
    text += r == PairReading::kHex ? 'H' : r == PairReading::kFirstDigitAlone ? '1' : '0';
  return text;
}

TEST(CliKeyword, ReadsLikeTheDosRoad) {
  struct Case {
    const char* keyword;
    bool long_enough;
    const char* pairs;
  };
  const std::vector<Case> cases = {
      {"A1B2C3D4", true, "HHHH"},
      {"a1b2c3d4", true, "HHHH"},
      {"A1B2C3D4ZZZZ", true, "HHHH"},  // only the first 8 count
      {"1234567", false, ""},
      {"", false, ""},
      {"password", true, "0000"},
      {"1x2yABgh", true, "11H0"},  // a digit then a non-digit is that digit
      {"A1B2C3D ", true, "HHH1"},
      {"\xc3\xa4"
       "1B2C3D4",
       true, "0HHH"},  // one character, not two bytes
      {"1\xc3\xa4"
       "A2B3C4",
       true, "1HHH"},
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4", false, ""},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80"
       "A1B2C3",
       true, "0HHH"},  // three and four bytes, one character each
      {"\xff"
       "1B2C3D4",
       true, "0HHH"},  // a stray byte is one character
  };
  for (const Case& c : cases) {
    const KeywordVerdict v = judge_keyword(c.keyword);
    EXPECT_EQ(v.long_enough, c.long_enough) << c.keyword;
    if (c.long_enough) {
      EXPECT_EQ(readings(v), c.pairs) << c.keyword;
      EXPECT_EQ(v.all_hex(), std::string(c.pairs) == "HHHH") << c.keyword;
    }
  }
}

TEST(CliKeyword, TheWarningSaysWhichPairsCountHowAndShowsNoKey) {
  struct Case {
    const char* keyword;
    const char* like;  // the keyword of 8 hex digits that enciphers alike
    const char* says;
  };
  const std::vector<Case> cases = {
      {"password", "00000000", "pairs 1, 2, 3 and 4 count as 0"},
      {"1x2yABgh", "0102AB00",
       "pairs 1 and 2 count as their first digit alone; pair 4 counts as 0"},
      {"A1B2C3D ", "A1B2C30D", "pair 4 counts as its first digit alone"},
      {"Zz9Q-7k!", "00090000",
       "pair 2 counts as its first digit alone; pairs 1, 3 and 4 count as 0"},
  };
  for (const Case& c : cases) {
    platform::SecretString text = c.keyword;
    std::vector<std::string> warnings;
    const cipher::KeySchedule ks =
        schedule_from(text, false, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(text.empty()) << "the keyword is wiped";
    ASSERT_EQ(warnings.size(), 1u) << c.keyword;
    EXPECT_EQ(warnings[0], std::string("the keyword is not 8 hexadecimal characters: ") + c.says);
    EXPECT_EQ(warnings[0].find(c.like), std::string::npos) << "a working keyword: " << warnings[0];
    EXPECT_EQ(warnings[0].find(c.keyword), std::string::npos) << "the keyword: " << warnings[0];
    const cipher::KeySchedule same = cipher::schedule_for(c.like);
    EXPECT_EQ(ks.rndtab, same.rndtab) << c.keyword;
    EXPECT_EQ(ks.loopptr, same.loopptr) << c.keyword;
  }
  platform::SecretString refused = "password";
  EXPECT_THROW(schedule_from(refused, true, [](const std::string&) {}), KeywordError);
  EXPECT_TRUE(refused.empty()) << "wiped when refused too";
}

TEST(CliPlan, ASuffixIsAddedOrTakenOff) {
  struct Case {
    const char* input;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"a.txt", "a.txt.tw"}, {"a.txt.tw", "a.txt"}, {"dir/a", "dir/a.tw"},
      {"dir/a.tw", "dir/a"}, {".tw", ".tw.tw"},     {"dir/.tw", "dir/.tw.tw"},
      {"a.TW", "a.TW.tw"},   {"a.tw.tw", "a.tw"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(suffix_output(c.input, ".tw"), c.output) << c.input;
}

// The planner on real folders in a temporary one, and through failing system calls.
class CliPlanTest : public ::testing::Test {
 protected:
  static void file(const std::string& name) { testing::write_file(name, name); }

  static std::vector<std::string> inputs(const Plan& plan) {
    std::vector<std::string> names;
    names.reserve(plan.tasks.size());
    for (const FileTask& task : plan.tasks)
      names.push_back(task.input);
    return names;
  }

  // Each refusal or skip as its line says it.
  static std::vector<std::string> lines(const std::vector<Refusal>& said) {
    std::vector<std::string> out;
    out.reserve(said.size());
    for (const Refusal& r : said)
      out.push_back(r.name + ": " + r.reason);
    return out;
  }

  testing::TempDir dir;
};

TEST_F(CliPlanTest, TheWalkSaysWhatItSkipsAndDoesEachFileOnce) {
  std::filesystem::create_directories("t/b");
  file("t/a");
  file("t/b/f");
  std::filesystem::create_directory_symlink("..", "t/b/up");  // back to t: a loop with -L
  std::filesystem::create_directory_symlink("b", "t/c");      // t/b by another name
  std::filesystem::create_symlink("a", "t/l");
  ASSERT_EQ(::mkfifo("t/fifo", 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> skipped;
  };
  const std::vector<Case> cases = {
      {{"-r", "-c", "t"},
       {"t/b/up: a symbolic link, skipped (-L follows them)",
        "t/c: a symbolic link, skipped (-L follows them)", "t/fifo: not a regular file, skipped",
        "t/l: a symbolic link, skipped (-L follows them)"}},
      {{"-r", "-L", "-c", "t"},
       {"t/b/up: a link to a folder already on the walk, skipped",
        "t/c/up: a link to a folder already on the walk, skipped",
        "t/fifo: not a regular file, skipped",
        "t/c/f: is the same file as t/b/f (through a symbolic link), skipped: done once",
        "t/l: is the same file as t/a (through a symbolic link), skipped: done once"}},
  };
  for (const Case& c : cases) {
    const Plan plan = plan_tasks(parse(c.args));
    EXPECT_EQ(inputs(plan), (std::vector<std::string>{"t/a", "t/b/f"})) << c.args[1];
    EXPECT_EQ(lines(plan.skipped), c.skipped) << c.args[1];
    EXPECT_TRUE(plan.refused.empty()) << c.args[1] << ": skips are no failures";
  }
}

TEST_F(CliPlanTest, AFolderThatCannotBeReadIsNamedAndTheWalkGoesOn) {
  for (const char* name : {"u/a/f", "u/b/f", "u/c/f"}) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    file(name);
  }
  struct Case {
    int failing_listing;  // u is read first, then u/a, u/b and u/c
    std::vector<std::string> tasks;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {3, {"u/a/f", "u/c/f"}, {"u/b: permission denied"}},
      {1, {}, {"u: permission denied"}},
  };
  for (const Case& c : cases) {
    testing::FaultySys sys;
    sys.fail(testing::SysCall::kListDirectory, c.failing_listing, EACCES);
    const Plan plan = plan_tasks(parse({"-r", "-S", ".tw", "u"}), sys);
    EXPECT_EQ(inputs(plan), c.tasks) << c.failing_listing;
    EXPECT_EQ(lines(plan.refused), c.refused) << c.failing_listing;
  }
}

TEST_F(CliPlanTest, TheFileTheKeywordIsReadFromIsNeverAJob) {
  std::filesystem::create_directory("d");
  file("d/key");
  file("d/x");
  std::filesystem::create_symlink("key", "d/link");
  const int fd = ::open("d/key", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const std::string key = "d/key: the keyword file of this run, skipped";
  const std::string link = "d/link: a symbolic link, skipped (-L follows them)";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> tasks;
    std::vector<std::string> skipped;
  };
  const std::vector<Case> cases = {
      {{"-k", "d/key", "-r", "-L", "--in-place", "d"},
       {"d/x"},
       {key, "d/link: the keyword file of this run, skipped"}},
      {{"-k", "d/link", "-r", "--in-place", "d"}, {"d/x"}, {link, key}},
      {{"--keyword-fd", std::to_string(fd), "-r", "-c", "d"}, {"d/x"}, {link, key}},
      {{"-k", "d/key", "-c", "d/key", "d/x"}, {"d/x"}, {key}},
      {{"--keyword-fd", std::to_string(pipe_fds[0]), "-r", "-c", "d"}, {"d/key", "d/x"}, {link}},
      {{"--keyword-env", "K", "-r", "-c", "d"}, {"d/key", "d/x"}, {link}},
      // A file of keywords to try is one the run reads its keywords from too.
      {{"--recover", "--try-file", "d/key", "-r", "--in-place", "d"}, {"d/x"}, {link, key}},
  };
  for (const Case& c : cases) {
    const Plan plan = plan_tasks(parse(c.args));
    EXPECT_EQ(inputs(plan), c.tasks) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(lines(plan.skipped), c.skipped) << c.args[0] << " " << c.args[1];
  }
  ::close(fd);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  // Nor is it an output: replaced, it would leave the results without their keyword.
  std::filesystem::copy_file("d/key", "d/x.tw");
  const Plan over_key = plan_tasks(parse({"-k", "d/x.tw", "-f", "-S", ".tw", "d/x"}));
  EXPECT_TRUE(over_key.tasks.empty());
  EXPECT_EQ(lines(over_key.refused),
            std::vector<std::string>{"d/x.tw: is the keyword file of this run; left as it was"});
}

TEST_F(CliPlanTest, AFileThatIsBothAnInputAndAnOutputIsRefused) {
  for (const char* name : {"notes", "notes.tw", "a", "b", "c", "r", "s"})
    file(name);
  std::filesystem::create_hard_link("a", "b.tw");
  std::filesystem::create_symlink("r", "s.tw");
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {{"notes", "notes.tw", "c"},
       {"notes: is both an input and the output of notes.tw; left as it was",
        "notes.tw: is both an input and the output of notes; left as it was"}},
      {{"a", "b", "c"},
       {"a: is both an input and the output of b (as b.tw); left as it was",
        "b.tw: is both the output of b and an input (as a); left as it was"}},
      {{"r", "s", "c"},
       {"r: is both an input and the output of s (as s.tw); left as it was",
        "s.tw: is both the output of s and an input (as r); left as it was"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-f", "-S", ".tw"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const Plan plan = plan_tasks(parse(args));
    EXPECT_EQ(inputs(plan), std::vector<std::string>{"c"}) << c.inputs[0] << ": the rest is done";
    EXPECT_EQ(lines(plan.refused), c.refused) << c.inputs[0];
  }
}

TEST_F(CliPlanTest, AFileNamedTwiceInPlaceSaysWhetherTheOtherNameKeepsItsContent) {
  file("f");
  std::filesystem::create_symlink("f", "link");
  std::filesystem::create_hard_link("f", "hard");
  const Plan plan = plan_tasks(parse({"--in-place", "f", "./f", "link", "hard"}));
  EXPECT_EQ(inputs(plan), std::vector<std::string>{"f"});
  EXPECT_EQ(lines(plan.refused),
            (std::vector<std::string>{"./f: is the same file as f, skipped",
                                      "link: is the same file as f, skipped",
                                      "hard: is the same file as f, skipped: it keeps its old "
                                      "content"}));
}

TEST_F(CliPlanTest, TwoTasksWithOneOutputAreRefusedBeforeItExists) {
  file("f");
  std::filesystem::create_directory("d");
  std::filesystem::create_directory_symlink("d", "via");
  file("d/g");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {{"-S", ".tw", "f", "./f"}, {"./f: its output ./f.tw is the output of f too"}},
      {{"-f", "-S", ".tw", "f", "d/../f"}, {"d/../f: its output d/../f.tw is the output of f too"}},
      {{"-S", ".tw", "d/g", "via/g"}, {"via/g: its output via/g.tw is the output of d/g too"}},
  };
  for (const Case& c : cases) {
    const Plan plan = plan_tasks(parse(c.args));
    ASSERT_EQ(plan.tasks.size(), 1u) << c.args.back();
    EXPECT_EQ(plan.tasks[0].input, c.args[c.args.size() - 2]);
    EXPECT_EQ(lines(plan.refused), c.refused) << c.args.back();
  }
}

TEST(CliReport, TheShareLineNamesWhatTheShareIsOfAndFits) {
  std::string line = share_line("searching notes.txt", 0.5, 80, "text: scanning, 2 of 12");
  EXPECT_EQ(line.rfind("tarnwell: searching notes.txt [", 0), 0u) << line;
  EXPECT_NE(line.find("]  50 %  text: scanning, 2 of 12"), std::string::npos) << line;
  EXPECT_LE(line.size(), 79u) << line;
  for (const int width : {40, 60, 200}) {
    line = share_line("searching notes.txt", 0.5, width, "text: scanning, 2 of 12");
    EXPECT_LE(line.size(), static_cast<std::size_t>(width - 1)) << width;
  }
  EXPECT_EQ(share_line("checking f", 1.0, 80),
            "tarnwell: checking f [" + std::string(30, '#') + "] 100 %")
      << "without a step, the bar at its full length";
}

TEST(CliReport, TheProgressLineFitsAndSaysHowFar) {
  const std::uint64_t mib = 1 << 20;
  std::string line = progress_line(512 * mib, 1024 * mib, true, 2.0, 80);
  EXPECT_NE(line.find("512.0 MiB / 1.0 GiB"), std::string::npos) << line;
  EXPECT_NE(line.find(" 50% "), std::string::npos) << line;
  EXPECT_NE(line.find("256.0 MiB/s"), std::string::npos) << line;
  EXPECT_NE(line.find("0:02 left"), std::string::npos) << line;
  EXPECT_NE(line.find("[#####"), std::string::npos) << line;
  EXPECT_EQ(line.size(), 79u) << "one column short of the width: " << line;

  for (const int width : {20, 40, 200}) {
    line = progress_line(3 * mib, 100 * mib, true, 1.0, width);
    EXPECT_LE(line.size(), static_cast<std::size_t>(width - 1)) << width;
  }
  line = progress_line(3 * mib, 0, false, 1.0, 80);
  EXPECT_EQ(line, "3.0 MiB  3.0 MiB/s") << "no length: no percentage, no time left";
}

TEST(CliReport, ByteSizesReadAsAPersonWould) {
  EXPECT_EQ(byte_size(0), "0 B");
  EXPECT_EQ(byte_size(1023), "1023 B");
  EXPECT_EQ(byte_size(1536), "1.5 KiB");
  EXPECT_EQ(byte_size(std::uint64_t{3} << 30), "3.0 GiB");
}

}  // namespace
}  // namespace tarnwell::cli
