#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/errors.h"
#include "platform/sys.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"

namespace tarnwell::platform {
namespace {

using testing::FaultySys;
using testing::SysCall;

namespace fs = std::filesystem;
using testing::write_file;

// Gives accepted and refused names one column in a table: 0 when the check returns, otherwise the
// number it raised. Other exception types pass through and fail the test.
int error_of_name(std::string_view name) {
  try {
    check_dos_name(name);
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(DosUpper, FoldsTheLettersAndTheSevenAccentedPairs) {
  EXPECT_EQ(dos_upper('a'), 'A');
  EXPECT_EQ(dos_upper('z'), 'Z');
  EXPECT_EQ(dos_upper('A'), 'A');
  EXPECT_EQ(dos_upper('1'), '1');
  // The distance between the cases varies in code page 437, so each pair is listed: ä to Ä is 0x84
  // to 0x8E, ten apart, but é to É is 0x82 to 0x90, fourteen.
  const std::pair<std::uint8_t, std::uint8_t> pairs[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A},
                                                         {0x82, 0x90}, {0xA4, 0xA5}, {0x86, 0x8F},
                                                         {0x87, 0x80}};
  for (const auto& [lower, upper] : pairs) {
    EXPECT_EQ(dos_upper(lower), upper);
    EXPECT_EQ(dos_upper(upper), upper);
  }
  EXPECT_EQ(dos_upper(0x83), 0x83) << "a circumflex has no upper case in the code page";
  EXPECT_EQ(dos_upper(0xE1), 0xE1);
}

TEST(CheckDosName, RefusesWhatDosWouldNotOpen) {
  const std::pair<std::string_view, int> cases[] = {
      {"", error::kBadFileName},
      {"A*.TXT", error::kBadFileName},
      {"FILE?.BIN", error::kBadFileName},
      {"*", error::kBadFileName},
      {std::string_view("A\0B", 3), error::kBadFileName},
      {"NULL:", error::kBadFileMode},
      {"KYBD:", error::kBadFileMode},
      {"SCRN:", error::kBadFileMode},
      {"CONS:", error::kBadFileMode},
      {"LPT1:", error::kBadFileMode},
      {"LPT2:", error::kBadFileMode},
      {"LPT3:", error::kBadFileMode},
      {"COM1:", error::kBadFileMode},
      {"COM2:", error::kBadFileMode},
      {"COM3:", error::kBadFileMode},
      {"COM4:", error::kBadFileMode},
      {"com1:", error::kBadFileMode},
      {"LPT1:X.TXT", error::kBadFileMode},
      {"COM5:", 0},
      {"LPT1", 0},
      {"CON", 0},
      {"NUL", 0},
      {"A.TXT", 0},
      {" COM1:", 0},
      {"DIR/COM1:", 0},
  };
  for (const auto& [name, number] : cases)
    EXPECT_EQ(error_of_name(name), number) << name;
}

class ResolveTest : public ::testing::Test {
 protected:
  std::string resolve(std::string_view name) { return resolve_dos_name(sys, name); }
  testing::TempDir dir;
  FaultySys sys;
};

TEST_F(ResolveTest, AnExactNameIsTakenWithoutListing) {
  // With both spellings present a match by case would be ambiguous, so each name must be found as
  // it stands.
  write_file("data.txt", std::string("x"));
  write_file("DATA.TXT", std::string("y"));
  EXPECT_EQ(resolve("DATA.TXT"), "DATA.TXT");
  EXPECT_EQ(resolve("data.txt"), "data.txt");
  EXPECT_EQ(sys.count(SysCall::kListDirectory), 0);
}

TEST_F(ResolveTest, OtherwiseTheEntryThatDiffersOnlyInCase) {
  write_file("Data.Txt", std::string("x"));
  EXPECT_EQ(resolve("DATA.TXT"), "Data.Txt");
  EXPECT_EQ(resolve("data.txt"), "Data.Txt");
  EXPECT_EQ(resolve("DATA.TX"), "DATA.TX") << "a new file keeps the name as given";
}

TEST_F(ResolveTest, EachPartOfThePathAndBothSeparators) {
  fs::create_directories("Sub/inner");
  write_file("Sub/inner/File.bin", std::string("x"));
  EXPECT_EQ(resolve("SUB/INNER/FILE.BIN"), "Sub/inner/File.bin");
  EXPECT_EQ(resolve("SUB\\INNER\\FILE.BIN"), "Sub/inner/File.bin");
  EXPECT_EQ(resolve("SUB\\INNER/NEW.BIN"), "Sub/inner/NEW.BIN");
  // Dot parts stay in the result uncollapsed, and the names around them still take the spelling on
  // disk.
  EXPECT_EQ(resolve("./SUB/../SUB/INNER/FILE.BIN"), "./Sub/../Sub/inner/File.bin");
  EXPECT_EQ(resolve("NONE/INNER/FILE.BIN"), "NONE/INNER/FILE.BIN")
      << "below a missing directory nothing is looked for";
}

TEST_F(ResolveTest, AnAbsoluteName) {
  fs::create_directory("Abs");
  const std::string base = dir.path().string();
  EXPECT_EQ(resolve(base + "/ABS"), base + "/Abs");
  EXPECT_EQ(resolve("\\DEV\\NULL"), "/dev/null");
}

TEST_F(ResolveTest, AccentedLettersFoldAndBecomeUtf8) {
  write_file("m\xC3\xBCll.txt", std::string("x"));  // "müll.txt" in UTF-8
  EXPECT_EQ(resolve("M\x9A"
                    "LL.TXT"),
            "m\xC3\xBCll.txt");  // MÜLL.TXT in code page 437
  EXPECT_EQ(resolve("\x90T\x90.TXT"), "\xC3\x89T\xC3\x89.TXT") << "new: ÉTÉ.TXT in UTF-8";
  EXPECT_EQ(resolve("A\tB"), "A\tB") << "a tab stays a tab";
  EXPECT_EQ(resolve("\x01"), "\x01") << "control codes stand for themselves";
}

TEST_F(ResolveTest, AnEntryWithoutACodePageSpellingNeverMatchesByCase) {
  write_file("\xE4\xB8\xAD.txt", std::string("x"));  // a CJK character
  write_file("bad\xFF", std::string("x"));           // not UTF-8 at all
  // 0x98 is ÿ, U+00FF, so a stray byte FF read as Latin-1 would match it. The name counts as new
  // instead and is written as C3 BF.
  EXPECT_EQ(resolve("BAD\x98"), "BAD\xC3\xBF");
}

// Which entry a name stands for when entries differ only in case: never a guess.
struct CaseMatch {
  const char* name;   // as handed over, upper-cased
  const char* typed;  // as typed
  const char* found;  // the system name; nullptr: refused with error 64
};

TEST_F(ResolveTest, AmongSeveralCaseMatchesTheOneAsTyped) {
  write_file("Report.txt", std::string("r"));
  write_file("data.bin", std::string("1"));
  write_file("Data.bin", std::string("2"));
  write_file("notes", std::string("3"));
  write_file("NOTES", std::string("4"));
  fs::create_directory("dir");
  fs::create_directory("Dir");
  const CaseMatch cases[] = {
      {"REPORT.TXT", "report.txt", "Report.txt"},  // one match, in any case
      {"REPORT.TXT", "", "Report.txt"},            // nothing typed but the name
      {"DATA.BIN", "data.bin", "data.bin"},        // several: the one spelled as typed
      {"DATA.BIN", "Data.bin", "Data.bin"},
      {"DATA.BIN", "DaTa.bin", nullptr},  // several, none as typed
      {"DATA.BIN", "", nullptr},
      {"NOTES", "notes", "NOTES"},  // the name handed over is there exactly
      {"NEW.BIN", "new.bin", "NEW.BIN"},
      {"DIR/NEW.BIN", "Dir/new.bin", "Dir/NEW.BIN"},  // each part of the path
      {"DIR\\NEW.BIN", "dir\\new.bin", "dir/NEW.BIN"},
      {"DIR/NEW.BIN", "DIR/new.bin", nullptr},
  };
  for (const CaseMatch& c : cases) {
    if (c.found != nullptr) {
      EXPECT_EQ(resolve_dos_name(sys, c.name, c.typed), c.found) << c.typed;
      continue;
    }
    try {
      resolve_dos_name(sys, c.name, c.typed);
      ADD_FAILURE() << c.typed << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), error::kBadFileName) << c.typed;
    }
  }
}

TEST_F(ResolveTest, ARefusalNamesTheCandidates) {
  write_file("aB", std::string("1"));
  write_file("Ab", std::string("2"));
  write_file("ab", std::string("3"));
  try {
    resolve_dos_name(sys, "AB", "AB");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), error::kBadFileName);
    EXPECT_EQ(e.file(), "AB");
    EXPECT_NE(e.reason().find("Ab, aB, ab"), std::string::npos) << e.reason();
  }
}

TEST_F(ResolveTest, AnUnreadableDirectoryKeepsTheName) {
  // Only the first listing fails. The entry would match by case, so getting FILE back shows that
  // the failure is swallowed and not raised.
  sys.fail(SysCall::kListDirectory, 1, EACCES);
  write_file("file", std::string("x"));
  EXPECT_EQ(resolve("FILE"), "FILE");
}

TEST_F(ResolveTest, BadNamesAreRefusedBeforeAnyLookup) {
  for (std::string_view name : {"", "A?", "CONS:X"}) {
    EXPECT_THROW(resolve(name), RuntimeError) << name;
  }
  EXPECT_EQ(sys.count(SysCall::kLstat), 0);
}

}  // namespace
}  // namespace tarnwell::platform
