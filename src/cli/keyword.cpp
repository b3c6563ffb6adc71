#include "cli/keyword.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/stop_signals.h"

namespace tarnwell::cli {
namespace {

// More than any keyword needs; the rest of a longer line is read and dropped.
constexpr std::size_t kLongestLine = 1024;

// Reads one line from `fd` byte by byte, so nothing after its end is taken from a pipe that
// is shared with the data. EINTR with a stop pending ends the read. `ended` (when given) is set
// when the input ended before a line end.
platform::SecretString read_line(int fd, const std::string& what, bool* ended = nullptr) {
  platform::SecretString line;
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (const int signo = platform::pending_stop())
        throw StopWhileReading{signo};
      continue;
    }
    if (n < 0) {
      const int err = errno;
      throw KeywordError(what + ": " + platform::system_reason(err));
    }
    if (n == 0 && ended != nullptr)
      *ended = true;
    if (n == 0 || c == '\n')
      break;
    if (line.size() < kLongestLine)
      line.push_back(c);
  }
  c = 0;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

// The terminal with echo off while it lives; its modes come back however the prompt ends.
class HiddenTerminal {
 public:
  HiddenTerminal() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
      throw KeywordError(
          "no terminal to ask the keyword on; give it with --keyword-file, --keyword-fd or "
          "--keyword-env");
    if (::tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      restore_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~HiddenTerminal() {
    if (restore_)
      ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    ::close(fd_);
  }
  HiddenTerminal(const HiddenTerminal&) = delete;
  HiddenTerminal& operator=(const HiddenTerminal&) = delete;

  platform::SecretString ask(const char* prompt) {
    say(prompt);
    platform::SecretString answer;
    try {
      answer = read_line(fd_, "/dev/tty");
    } catch (...) {
      say("\n");
      throw;
    }
    say("\n");  // the Enter was not echoed
    return answer;
  }

 private:
  void say(const char* text) {
    const std::size_t len = std::strlen(text);
    if (::write(fd_, text, len) != static_cast<ssize_t>(len)) {
      // A terminal that takes no prompt still gives the answer; nothing to do.
    }
  }

  int fd_ = -1;
  termios saved_{};
  bool restore_ = false;
};

// The first answer wipes itself on every way out, the second prompt's failure included.
platform::SecretString ask_at_terminal(bool confirm) {
  HiddenTerminal tty;
  platform::SecretString first = tty.ask("Keyword: ");
  if (!confirm)
    return first;
  if (tty.ask("Keyword again: ") != first)
    throw KeywordError("the two keywords differ");
  return first;
}

// The descriptor of a file of keywords, closed however the reading ends.
class KeywordFile {
 public:
  explicit KeywordFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0)
      throw KeywordError(path + ": " + platform::system_reason(errno));
  }
  ~KeywordFile() { ::close(fd_); }
  KeywordFile(const KeywordFile&) = delete;
  KeywordFile& operator=(const KeywordFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

platform::SecretString read_keyword_file(const std::string& path) {
  const KeywordFile file(path);
  return read_line(file.fd(), path);
}

platform::SecretString take_from_environment(const std::string& name) {
  char* value = std::getenv(name.c_str());
  if (value == nullptr)
    throw KeywordError("the environment variable " + name + " is not set");
  platform::SecretString keyword;
  keyword.append(value, ::strnlen(value, kLongestLine));
  // The variable's text lives in this process's memory: overwrite it there too.
  explicit_bzero(value, std::strlen(value));
  ::unsetenv(name.c_str());
  return keyword;
}

// The first 8 characters as the DOS road reads them: CP437, with "?" for what it lacks.
platform::SecretString first_characters(std::string_view keyword) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < keyword.size() && count < cipher::kKeywordLength; ++count)
    end += platform::utf8_sequence_length(keyword, end);
  return platform::utf8_to_cp437_lossy(keyword.substr(0, end));
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

platform::SecretString read_keyword(const KeywordSource& source, bool confirm) {
  switch (source.from) {
    case KeywordFrom::kTerminal:
      return ask_at_terminal(confirm);
    case KeywordFrom::kFile:
      return read_keyword_file(source.name);
    case KeywordFrom::kDescriptor:
      return read_line(source.fd, "descriptor " + std::to_string(source.fd));
    case KeywordFrom::kEnvironment:
      return take_from_environment(source.name);
  }
  throw std::logic_error("a keyword source without a case");
}

KeywordVerdict judge_keyword(std::string_view keyword) {
  const platform::SecretString chars = first_characters(keyword);
  KeywordVerdict verdict;
  verdict.long_enough = cipher::keyword_long_enough(chars);
  bool all_hex = true;
  for (char c : chars)
    all_hex = all_hex && hex_digit(c);
  if (verdict.long_enough && !all_hex) {
    char like[cipher::kKeywordLength + 1];
    for (std::size_t pair = 0; pair < 4; ++pair)
      std::snprintf(like + 2 * pair, 3, "%02X",
                    cipher::hex_pair_value(chars[2 * pair], chars[2 * pair + 1]));
    verdict.enciphers_like = like;
  }
  return verdict;
}

std::vector<platform::SecretString> read_keyword_list(const std::string& path) {
  const KeywordFile file(path);
  std::vector<platform::SecretString> keywords;
  for (bool ended = false; !ended;) {
    platform::SecretString line = read_line(file.fd(), path, &ended);
    if (!line.empty())
      keywords.push_back(std::move(line));
  }
  return keywords;
}

platform::SecretString reading_of(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn) {
  // Taken over, so that it is wiped on every way out of here.
  const platform::SecretString text = std::move(keyword);
  const KeywordVerdict verdict = judge_keyword(text);
  if (!verdict.long_enough)
    throw KeywordError("the keyword is shorter than 8 characters");
  if (verdict.enciphers_like) {
    const std::string why =
        "the keyword is not 8 hexadecimal characters; it enciphers like " + *verdict.enciphers_like;
    if (strict)
      throw KeywordError(why + " (refused with --strict)");
    warn(why);
  }
  return first_characters(text);
}

cipher::KeySchedule schedule_from(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn) {
  return cipher::schedule_for(reading_of(keyword, strict, warn));
}

}  // namespace tarnwell::cli
