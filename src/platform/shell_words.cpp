#include "platform/shell_words.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tarnwell::platform {
namespace {

bool plain_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::strchr("._/+-", c) != nullptr;
}

}  // namespace

std::string shell_quoted(std::string_view text) {
  // Empty text is quoted too, as '', or the word would vanish from the command.
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && plain_word_char(c);
  if (plain)
    return std::string(text);
  std::string out = "'";
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\'') {
      out += "'\\''";
    } else if (code < 32 || code == 127) {
      // Closes the quotes, adds a $'...' part and reopens them: a, newline, b becomes
      // 'a'$'\x0A''b'.
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "'$'\\x%02X''", code);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/')
    return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr)
    return path;
  return std::string(cwd) + "/" + path;
}

std::string finishing_command(std::uint64_t from, const std::string& path) {
  return "tarnwell --in-place --from=" + std::to_string(from) + " -- " +
         shell_quoted(absolute_path(path));
}

}  // namespace tarnwell::platform
