// The command tail: how the arguments become the tail, and how the tail is taken apart.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell::shell {
namespace {

struct TailCase {
  const char* tail;
  TailKind kind;
  const char* keyword;
  const char* filein;
  const char* fileout;
};

const TailCase kTails[] = {
    {"", TailKind::kInteractive, "", "", ""},
    {"/KW=A/FI=B/FO=", TailKind::kInteractive, "", "", ""},  // 14 characters
    {"/KW=A/FI=B/FO=C", TailKind::kBatch, "A", "B", "C"},    // 15 characters
    {"/kw=a1b2c3d4 /fi=in.bin /fo=out.bin", TailKind::kBatch, "A1B2C3D4", "IN.BIN", "OUT.BIN"},
    {"/KW=  A1B2C3D4  /FI=  IN  /FO=  OUT  ", TailKind::kBatch, "A1B2C3D4", "IN", "OUT"},
    {"/KW=A1B2C3D4/FI=IN/FO=OUT", TailKind::kBatch, "A1B2C3D4", "IN", "OUT"},
    {"/KW=A1B2C3D4 /FI=IN /FO=MY FILE.BIN", TailKind::kBatch, "A1B2C3D4", "IN", "MY FILE.BIN"},
    // Four characters are dropped wherever "/KW=" stands: what is in front lengthens the keyword.
    {"XX/KW=A1B2C3/FI=IN/FO=OUT", TailKind::kBatch, "W=A1B2C3", "IN", "OUT"},
    {"X/KW=A1B2C3D/FI=IN/FO=OUT", TailKind::kBatch, "=A1B2C3D", "IN", "OUT"},
    {"/KW=A1B2C3D4E5 /FI=IN /FO=OUT", TailKind::kBatch, "A1B2C3D4E5", "IN", "OUT"},
    {"/KW=A1B2C3D4\t/FI=IN\t/FO=OUT", TailKind::kBatch, "A1B2C3D4\t", "IN\t", "OUT"},
    {"/KW= /FI= /FO=           ", TailKind::kBatch, "", "", ""},
    // Switches missing or out of order: the report, all values empty.
    {"/FI=IN.BIN /FO=OUT.BIN", TailKind::kParamError, "", "", ""},
    {"/KW=A1B2C3D4 /FO=OUT /FI=IN", TailKind::kParamError, "", "", ""},
    {"/FI=IN /KW=A1B2C3D4 /FO=OUT", TailKind::kParamError, "", "", ""},
    {"/KW=A1B2C3D4 /FI=IN.BIN", TailKind::kParamError, "", "", ""},
    {"just some words here", TailKind::kParamError, "", "", ""},
    // The seven accented letters of the code page are upper-cased too.
    {"/kw=a1b2c3d4 /fi=\x84\x94\x81\x82\xA4\x86\x87 /fo=o", TailKind::kBatch, "A1B2C3D4",
     "\x8E\x99\x9A\x90\xA5\x8F\x80", "O"},
};

TEST(CommandTail, TakesTheSwitchesApart) {
  for (const auto& c : kTails) {
    const ParsedTail parsed = parse_command_tail(c.tail);
    EXPECT_EQ(parsed.kind, c.kind) << '"' << c.tail << '"';
    EXPECT_EQ(parsed.keyword, c.keyword) << '"' << c.tail << '"';
    EXPECT_EQ(parsed.filein, c.filein) << '"' << c.tail << '"';
    EXPECT_EQ(parsed.fileout, c.fileout) << '"' << c.tail << '"';
  }
}

TEST(CommandTail, KeepsTheNamesAsTypedToo) {
  const ParsedTail parsed = parse_command_tail("/kw=a1b2c3d4 /fi= My In.Txt  /fo=  Out\x84.bin ");
  EXPECT_EQ(parsed.filein, "MY IN.TXT");
  EXPECT_EQ(parsed.filein_typed, "My In.Txt");
  EXPECT_EQ(parsed.fileout, "OUT\x8E.BIN");
  EXPECT_EQ(parsed.fileout_typed, "Out\x84.bin");
}

TEST(CommandTail, KeepsATailLongerThan127Characters) {
  const std::string out(200, 'O');
  const ParsedTail parsed = parse_command_tail("/KW=A1B2C3D4 /FI=IN /FO=" + out);
  EXPECT_EQ(parsed.fileout, out);
}

TEST(CommandTail, UpperCasesOnlyLettersAndTheSevenAccentedOnes) {
  EXPECT_EQ(upper_case_tail("az09.:\\"), "AZ09.:\\");
  EXPECT_EQ(upper_case_tail("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  EXPECT_EQ(upper_case_tail("\xA0\x91\xE0"), "\xA0\x91\xE0") << "other letters stay";
}

platform::SecretString tail_of(std::vector<const char*> args) {
  args.insert(args.begin(), "tarnwell");
  return command_tail(static_cast<int>(args.size()), args.data());
}

TEST(CommandTail, JoinsArgumentsAndDecodesUtf8) {
  EXPECT_EQ(tail_of({}), "");
  EXPECT_EQ(tail_of({"/kw=a", "/fi=b", "/fo=c d"}), "/kw=a /fi=b /fo=c d");
  EXPECT_EQ(tail_of({"", "  /KW=X"}), "/KW=X") << "leading blanks go";
  EXPECT_EQ(tail_of({"/FO=X  "}), "/FO=X  ") << "trailing blanks stay";
  EXPECT_EQ(tail_of({"\xC3\xA4"}), "\x84") << "a umlaut as its code-page letter";
  EXPECT_EQ(tail_of({"a\xE4\xB8\xAD"
                     "b"}),
            "a?b")
      << "a character the code page lacks";
  EXPECT_EQ(tail_of({"a\xFF"
                     "b"}),
            "a?b")
      << "a byte that is not UTF-8";
}

std::vector<std::string> scrubbed(std::vector<std::string> args) {
  args.insert(args.begin(), "tarnwell");
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (auto& a : args)
    argv.push_back(a.data());
  scrub_keyword(static_cast<int>(argv.size()), argv.data());
  args.erase(args.begin());
  return args;
}

TEST(ScrubKeyword, HidesTheKeywordInTheArguments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(scrubbed({"/KW=A1B2C3D4", "/FI=IN", "/FO=OUT"}),
            (V{"/KW=********", "/FI=IN", "/FO=OUT"}));
  EXPECT_EQ(scrubbed({"/kw=", "a1b2c3d4", "/fi=in", "/fo=out"}),
            (V{"/kw=", "********", "/fi=in", "/fo=out"}));
  EXPECT_EQ(scrubbed({"/KW=A1B2C3D4/FI=IN/FO=OUT"}), (V{"/KW=********/FI=IN/FO=OUT"}));
  EXPECT_EQ(scrubbed({"/KW=\xC3\xA4"
                      "1234567",
                      "/FI=\xC3\xA4", "/FO=O"}),
            (V{"/KW=*********", "/FI=\xC3\xA4", "/FO=O"}));
}

TEST(ScrubKeyword, HidesTheKeywordWhateverTheTailBecomes) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    V expected;
    const char* why;
  };
  const Case cases[] = {
      {{"/KW=A1B2C3D4"}, {"/KW=********"}, "13 characters: the interactive program"},
      {{"/KW=A1B2C3D4", "/FI=IN"}, {"/KW=********", "/FI=IN"}, "no /FO=: parameter error"},
      {{"/KW=A1B2C3D4", "/FO=OUT"}, {"/KW=********", "*******"}, "no /FI=: the rest goes"},
      {{"/FO=OUT", "/KW=A1B2C3D4", "/FI=IN"},
       {"/FO=***", "************", "/FI=IN"},
       "a switch before /KW=: the parse's keyword text from the fifth character"},
      {{"/KW=A1", "/FI=IN", "/KW=C3D4", "/FO=O"},
       {"/KW=**", "/FI=IN", "/KW=****", "*****"},
       "a later /KW= hides up to the next /FI= or the end"},
      {{"A1B2C3D4", "/FI=IN", "/FO=OUT"}, {"A1B2C3D4", "/FI=IN", "/FO=OUT"}, "no /KW=: nothing"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scrubbed(c.args), c.expected) << c.why;
}

}  // namespace
}  // namespace tarnwell::shell
