#include "shell/report.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/messages.h"
#include "platform/shell_words.h"
#include "shell/command_line.h"
#include "tarnwell/tarnwell.h"

namespace tarnwell::shell {
namespace {

std::string printable_utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    // Where char is signed, bytes from 128 up are negative and would pass the test for codes below
    // 32, so the comparison needs the unsigned value.
    const auto code = static_cast<std::uint8_t>(c);
    const bool control = code < 32 || code == 127;
    platform::append_utf8(
        out, control ? platform::cp437_screen_symbol(code) : platform::cp437_text_char(code));
  }
  return out;
}

// A file's name as a report shows it: no keyword in it (a later /KW= of a command tail).
std::string shown_name(std::string_view cp437) {
  return printable_utf8(keyword_hidden(cp437));
}

// "SIGTERM", or the number when the system has no name for it.
std::string signal_name(int signo) {
  const char* abbrev = sigabbrev_np(signo);
  return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(signo);
}

}  // namespace

std::string stopped_report(const files::JobStopped& stopped) {
  const std::string name = shown_name(stopped.fileout);
  const std::string n = std::to_string(stopped.written);
  std::string report = platform::message(name, "stopped by " + signal_name(stopped.signo) + "; ");
  if (stopped.written >= stopped.length)
    return report + "the job was complete: all " + n + " bytes transformed and written";
  report += n + " of " + std::to_string(stopped.length) + " bytes transformed and written";
  if (stopped.in_place) {
    report += '\n';
    report += platform::message(name + " is transformed up to byte " + n + ", the bytes from " + n +
                                " on are as they were; this command finishes it:");
    report += "\n  ";
    report +=
        platform::finishing_command(static_cast<std::uint64_t>(stopped.written), stopped.path);
  }
  return report;
}

std::string grown_input_note(const files::JobEnd& end, std::string_view filein,
                             std::string_view fileout) {
  if (end.input_now <= end.length)
    return {};
  const std::string added = std::to_string(end.input_now - end.length);
  const std::string length = std::to_string(end.length);
  std::string note =
      platform::message(shown_name(filein), added + " bytes were added to it during the job; ");
  if (end.in_place)
    return note + "its first " + length + " bytes are transformed, the " + added +
           " after them are left as they were";
  return note + shown_name(fileout) + " holds the transform of its first " + length + " bytes only";
}

std::string unhandled_report(const platform::RuntimeError& error, int line) {
  // What a user needs first: the file and why; then the program's error number and line.
  std::string report;
  if (error.file())
    report = platform::message(error.file()->empty() ? "\"\"" : shown_name(*error.file()),
                               printable_utf8(error.reason()));
  else
    report = platform::message(error.detail().empty() ? "run-time failure"
                                                      : printable_utf8(error.detail()));
  report.append(" (error ").append(std::to_string(error.number()));
  report.append(", ").append(platform::error_words(error.number()));
  if (line > 0)
    report.append(", at line ").append(std::to_string(line));
  report.append(")");
  if (error.file() && !error.detail().empty())
    report.append(" while ").append(printable_utf8(error.detail()));
  return report;
}

std::string usage_text() {
  return "Usage: tarnwell /KW=keyword /FI=input /FO=output  one file, then end\n"
         "       tarnwell                                   the interactive program\n"
         "\n"
         "The keyword is 8 hexadecimal characters. The same keyword turns a file into\n"
         "cipher text and the cipher text back into the file. Switches and names may be\n"
         "typed in any case; names are taken in upper case and matched to existing files\n"
         "without regard to case. An output file that exists is overwritten without a\n"
         "question.\n"
         "\n"
         "Exit status: 0 done, 1 ended from the parameter error report, 2 a run-time\n"
         "failure (or the program ended after one), or no terminal.\n";
}

std::string version_text() {
  // The library's version, which is the package's.
  return std::string("tarnwell ") + tarnwell::version_string() + "\n";
}

}  // namespace tarnwell::shell
