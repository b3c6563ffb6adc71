// The pieces of the command line for scripts that need no program run: option parsing by GNU
// rules, the keyword's reading rules, -S names and the progress line.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/keyword.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/report.h"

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
