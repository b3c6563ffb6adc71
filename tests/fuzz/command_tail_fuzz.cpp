// The command tail: any bytes as arguments must parse without a fault, give trimmed values,
// and scrubbing must hide exactly the keyword's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_line.h"

using namespace tarnwell::shell;

namespace {

void fail(int line) {
  std::fprintf(stderr, "property broken at line %d\n", line);
  std::abort();
}

}  // namespace

#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are split at NUL bytes, as they would arrive in argv.
  std::vector<std::string> args{"tarnwell"};
  args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());

  const tarnwell::platform::SecretString tail = command_tail(argc, argv.data());
  check(tail.empty() || tail.front() != ' ');
  const ParsedTail parsed = parse_command_tail(tail);
  if (parsed.kind != TailKind::kBatch) {
    check(parsed.keyword.empty() && parsed.filein.empty() && parsed.fileout.empty());
  }
  for (const std::string_view value :
       {parsed.keyword.view(), std::string_view(parsed.filein), std::string_view(parsed.fileout)}) {
    check(value.empty() || (value.front() != ' ' && value.back() != ' '));
    check(upper_case_tail(value) == value);
  }
  // Upper-casing is idempotent, so parsing the upper-cased tail gives the same values.
  const ParsedTail again = parse_command_tail(upper_case_tail(tail));
  check(again.kind == parsed.kind && again.keyword == parsed.keyword &&
        again.filein == parsed.filein && again.fileout == parsed.fileout);

  // Whatever follows a "/KW=" is hidden, whatever the tail turns out to be; a tail without one
  // is left alone.
  const bool names_a_keyword = upper_case_tail(tail).find("/KW=") != std::string::npos;
  const std::vector<std::string> before = args;
  scrub_keyword(argc, argv.data());
  for (int i = 0; i < argc; ++i) {
    const std::string after(argv[i]);
    check(after.size() == before[i].size());
    if (!names_a_keyword)
      check(after == before[i]);
    for (std::size_t j = 0; j < after.size(); ++j) {
      check(after[j] == before[i][j] || after[j] == '*');
    }
  }
  // After scrubbing, a tail that begins with its only "/KW=" still parses the same, with the
  // keyword made of asterisks only. (With characters in front, "/KW=" itself is keyword text;
  // the text after a later "/KW=" is hidden too, whatever it was.)
  const ParsedTail scrubbed = parse_command_tail(command_tail(argc, argv.data()));
  const tarnwell::platform::SecretString upper = upper_case_tail(tail);
  if (parsed.kind == TailKind::kBatch && upper.rfind("/KW=", 0) == 0 &&
      upper.find("/KW=", 1) == std::string::npos) {
    check(scrubbed.kind == parsed.kind);
    check(scrubbed.filein == parsed.filein && scrubbed.fileout == parsed.fileout);
    check(scrubbed.keyword.find_first_not_of("* ") == std::string::npos);
  }
  return 0;
}
