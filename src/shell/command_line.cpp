#include "shell/command_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace tarnwell::shell {
namespace {

constexpr std::size_t kShortestBatchTail = 15;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return s;
}

// The joined arguments, still UTF-8.
platform::SecretString joined_arguments(int argc, const char* const* argv) {
  std::size_t length = 0;
  for (int i = 1; i < argc; ++i)
    length += std::strlen(argv[i]) + 1;
  platform::SecretString tail;
  tail.reserve(length);
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

platform::SecretString command_tail(int argc, const char* const* argv) {
  const platform::SecretString decoded =
      platform::utf8_to_cp437_lossy(joined_arguments(argc, argv));
  return platform::SecretString(
      decoded.view().substr(std::min(decoded.find_first_not_of(' '), decoded.size())));
}

platform::SecretString upper_case_tail(std::string_view text) {
  platform::SecretString out(text);
  for (char& c : out)
    c = static_cast<char>(platform::dos_upper(static_cast<std::uint8_t>(c)));
  return out;
}

ParsedTail parse_command_tail(std::string_view tail) {
  ParsedTail result;
  if (tail.size() < kShortestBatchTail)
    return result;  // interactive
  result.kind = TailKind::kParamError;

  // The pieces are views into the one upper-cased copy, which wipes itself.
  const platform::SecretString cmdline = upper_case_tail(tail);
  if (cmdline.find("/KW=") == std::string::npos)
    return result;
  // The first four characters are taken to be "/KW=" wherever the switch was found; whatever
  // stands in front of a later "/KW=" becomes part of the keyword text.
  const std::string_view after_kw = cmdline.view().substr(4);
  const std::size_t fipos = after_kw.find("/FI=");
  if (fipos == std::string_view::npos)
    return result;
  const std::string_view kwraw = after_kw.substr(0, fipos);
  const std::string_view after_fi = after_kw.substr(fipos + 4);
  const std::size_t fopos = after_fi.find("/FO=");
  if (fopos == std::string_view::npos)
    return result;
  const std::string_view firaw = after_fi.substr(0, fopos);
  const std::string_view foraw = after_fi.substr(fopos + 4);

  result.kind = TailKind::kBatch;
  result.keyword.assign(trim_blanks(kwraw));
  result.filein = trim_blanks(firaw);
  result.fileout = trim_blanks(foraw);
  // Upper-casing keeps every position: the typed names stand where the upper-cased ones do.
  const std::size_t fistart = 4 + fipos + 4;
  const std::size_t fostart = fistart + fopos + 4;
  result.filein_typed = trim_blanks(tail.substr(fistart, fopos));
  result.fileout_typed = trim_blanks(tail.substr(fostart));
  return result;
}

void scrub_keyword(int argc, char** argv) {
  const platform::SecretString utf8 = joined_arguments(argc, argv);
  std::vector<std::size_t> starts;
  const platform::SecretString decoded = platform::utf8_to_cp437_lossy(utf8, &starts);
  const std::size_t lead = std::min(decoded.find_first_not_of(' '), decoded.size());
  const platform::SecretString upper = upper_case_tail(decoded.view().substr(lead));
  if (upper.find("/KW=") == std::string::npos)
    return;

  // Whatever the tail turns out to be (a batch run, a parameter error, the interactive
  // program), what may be a keyword is hidden: the parse's keyword text, from the fifth
  // character up to the first "/FI=" after it, and the text after any other "/KW=" up to the
  // next "/FI=". Without a "/FI=" the rest of the tail goes.
  std::vector<std::pair<std::size_t, std::size_t>> hidden;  // byte ranges of `utf8`
  const auto hide_from = [&](std::size_t first) {
    if (first >= upper.size())
      return;
    const std::size_t last = std::min(upper.find("/FI=", first), upper.size());
    hidden.emplace_back(starts[lead + first], starts[lead + last]);
  };
  hide_from(4);
  for (std::size_t at = upper.find("/KW="); at != std::string::npos;
       at = upper.find("/KW=", at + 1)) {
    hide_from(at + 4);
  }

  // Walk the arguments in the joined layout: one blank between neighbours.
  std::size_t offset = 0;
  for (int i = 1; i < argc; ++i) {
    const std::size_t len = std::strlen(argv[i]);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t at = offset + j;
      for (const auto& [from, to] : hidden) {
        if (at >= from && at < to && argv[i][j] != ' ')
          argv[i][j] = '*';
      }
    }
    offset += len + 1;
  }
}

std::string keyword_hidden(std::string_view name) {
  std::string shown(name);
  const platform::SecretString upper = upper_case_tail(name);
  for (std::size_t at = upper.find("/KW="); at != std::string::npos;
       at = upper.find("/KW=", at + 1)) {
    const std::size_t last = std::min(upper.find("/FI=", at + 4), upper.size());
    for (std::size_t i = at + 4; i < last; ++i) {
      if (shown[i] != ' ')
        shown[i] = '*';
    }
  }
  return shown;
}

}  // namespace tarnwell::shell
