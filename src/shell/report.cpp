#include "shell/report.h"

#include <cstring>

#include "platform/cp437.h"
#include "tarnwell/tarnwell.h"

namespace tarnwell::shell {
namespace {

std::string printable_utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    const bool control = code < 32 || code == 127;
    platform::append_utf8(
        out, control ? platform::cp437_screen_symbol(code) : platform::cp437_text_char(code));
  }
  return out;
}

bool only_argument_is(int argc, const char* const* argv, std::initializer_list<const char*> names) {
  if (argc != 2)
    return false;
  for (const char* name : names) {
    if (std::strcmp(argv[1], name) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::string unhandled_report(const platform::RuntimeError& error, int line) {
  // What a user needs first: the file and why; then the program's error number and line.
  std::string report = "tarnwell: ";
  if (error.file()) {
    report.append(error.file()->empty() ? "\"\"" : printable_utf8(*error.file()));
    report.append(": ").append(printable_utf8(error.reason()));
  } else {
    report.append(error.detail().empty() ? "run-time failure" : printable_utf8(error.detail()));
  }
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
  return "Usage: tarnwell                                  the interactive program\n"
         "       tarnwell /KW=keyword /FI=input /FO=output  one file, then end\n"
         "\n"
         "The keyword is 8 hexadecimal characters. The same keyword turns a file into\n"
         "cipher text and the cipher text back into the file. Switches and names may be\n"
         "typed in any case; names are taken in upper case and matched to existing files\n"
         "without regard to case.\n"
         "\n"
         "Exit status: 0 done, 1 ended from the parameter error report, 2 a run-time\n"
         "failure (or the program ended after one), or no terminal.\n";
}

std::string version_text() {
  // The library's version, which is the package's.
  return std::string("tarnwell ") + tarnwell::version_string() + "\n";
}

bool asks_for_help(int argc, const char* const* argv) {
  return only_argument_is(argc, argv, {"--help", "-h"});
}

bool asks_for_version(int argc, const char* const* argv) {
  return only_argument_is(argc, argv, {"--version"});
}

}  // namespace tarnwell::shell
