// The reports for stderr: the one-line report of a failure that no handler took (the file and
// the reason first, then the error number, its words and the numbered line), and those of a
// stopped job, whose finishing command must name the file as the shell reads it back.
#include "shell/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace tarnwell::shell {
namespace {

using platform::RuntimeError;

// Each case pairs an error and a line number with the complete text expected from
// unhandled_report, so any change of wording, order or punctuation fails the comparison. Errors
// that start from an errno are made by refused, which goes through raise_file_errno and so tests
// the mapping to an error number together with the layout; the other cases build their
// RuntimeError directly. The stopped-job test reuses one JobStopped and alters it between calls of
// stopped_report, so its steps depend on their order.
struct ReportCase {
  const char* name;
  RuntimeError error;
  int line;
  std::string report;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name for the
// parameter; without it the struct would be dumped as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, LeadsWithTheFileAndTheReason) {
  EXPECT_EQ(unhandled_report(GetParam().error, GetParam().line), GetParam().report);
}

// Turns the throw into a value, so that a case in the table can hold the error. The error is
// returned as a copy, since the caught object ends with the handler.
RuntimeError refused(int err, std::string file, std::string detail = {}) {
  try {
    platform::raise_file_errno(err, std::move(file), std::move(detail));
  } catch (const RuntimeError& e) {
    return e;
  }
  // Reached only if raise_file_errno returns without throwing; the number 0 then matches none of
  // the expected texts.
  return RuntimeError(0);
}

INSTANTIATE_TEST_SUITE_P(
    Unhandled, Report,
    ::testing::Values(
        ReportCase{"directory", refused(EISDIR, "DOCS"), lines::kFileJobOpenOutput,
                   "tarnwell: DOCS: is a directory (error 75, path/file access error, at line "
                   "3970)"},
        ReportCase{"disk_full_while_writing",
                   refused(ENOSPC, "OUT.BIN", "writing (1048576 bytes transformed and written)"),
                   lines::kEnginePointerAdvance,
                   "tarnwell: OUT.BIN: no space left on device (error 61, disk full, at line "
                   "2100) while writing (1048576 bytes transformed and written)"},
        ReportCase{"empty_name",
                   RuntimeError::about_file(platform::error::kBadFileName, "", "no name given"),
                   lines::kFileJobOpenInput,
                   "tarnwell: \"\": no name given (error 64, bad file name, at line 3874)"},
        // Code page 437 shown as UTF-8; a control code as its symbol, never as itself.
        ReportCase{"names_in_the_code_page", refused(ENOENT, "M\x9ALL\x1B/X"),
                   lines::kFileJobOpenInput,
                   "tarnwell: M\xC3\x9CLL\xE2\x86\x90/X: no such file or directory (error 76, "
                   "path not found, at line 3874)"},
        ReportCase{"no_file",
                   RuntimeError(platform::error::kIllegalFunctionCall,
                                "cursor position 26,1 outside the screen"),
                   lines::kEditorReadKey,
                   "tarnwell: cursor position 26,1 outside the screen (error 5, illegal function "
                   "call, at line 1650)"},
        ReportCase{
            "no_line",
            RuntimeError::about_file(platform::error::kBadFileMode, "CONS:", "a device name"), 0,
            "tarnwell: CONS:: a device name (error 54, bad file mode)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Report, AnAddedDetailKeepsTheFile) {
  const RuntimeError e = refused(EIO, "IN.BIN", "reading").with_detail("reading (5 bytes)");
  EXPECT_EQ(e.number(), platform::error::kDiskMediaError);
  EXPECT_EQ(e.file(), "IN.BIN");
  EXPECT_EQ(e.reason(), "input/output error");
  EXPECT_EQ(e.detail(), "reading (5 bytes)");
}

TEST(StoppedReport, InPlaceNamesTheByteAndTheFinishingCommand) {
  // 2 << 20 is 2097152 and 5 << 20 is 5242880, the two figures in the report. Bytes 0 to 2097151
  // are done, so the count written is also the offset to resume from. The command takes the full
  // path, quoted because of its blank.
  files::JobStopped stopped{SIGTERM, 2 << 20, 5 << 20, true, "G.BIN", "/w/MY G.BIN"};
  EXPECT_EQ(stopped_report(stopped),
            "tarnwell: G.BIN: stopped by SIGTERM; 2097152 of 5242880 bytes transformed and "
            "written\n"
            "tarnwell: G.BIN is transformed up to byte 2097152, the bytes from 2097152 on are as "
            "they were; this command finishes it:\n"
            "  tarnwell --in-place --from=2097152 -- '/w/MY G.BIN'");
  stopped.in_place = false;
  EXPECT_EQ(stopped_report(stopped),
            "tarnwell: G.BIN: stopped by SIGTERM; 2097152 of 5242880 bytes transformed and "
            "written");
  // in_place is set back to true so that only the equal counts can explain the missing finishing
  // command.
  stopped.written = stopped.length;
  stopped.in_place = true;
  EXPECT_EQ(stopped_report(stopped),
            "tarnwell: G.BIN: stopped by SIGTERM; the job was complete: all 5242880 bytes "
            "transformed and written");
}

}  // namespace
}  // namespace tarnwell::shell
