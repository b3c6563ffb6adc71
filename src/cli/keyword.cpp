#include "cli/keyword.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"

namespace tarnwell::cli {
namespace {

// Where a keyword is read from, as its messages name it: "NAME: ROLE: reason".
struct Source {
  std::string name;
  const char* role;
};

KeywordError source_failure(const Source& source, const std::string& reason) {
  return KeywordError(source.name + ": " + source.role + ": " + reason);
}

std::string longer_than_allowed() {
  return "longer than " + std::to_string(kLongestKeywordLine) + " bytes";
}

// Reads one line from `fd` byte by byte, so nothing after its end is taken from a pipe that
// is shared with the data. A stop signal ends the read, whether it came during a wait (EINTR)
// or between bytes of a source that never waits. `ended` (when given) is set when the input
// ended before a line end.
platform::SecretString read_line(int fd, const Source& source, bool* ended = nullptr) {
  platform::SecretString line;
  char c = 0;
  for (;;) {
    if (const int signo = platform::pending_stop())
      throw StopWhileReading{signo};
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int err = errno;
      throw source_failure(source, platform::system_reason(err));
    }
    if (n == 0 && ended != nullptr)
      *ended = true;
    if (n == 0 || c == '\n')
      break;
    // The longest line may still have the CR of a CR LF line end after it.
    if (line.size() > kLongestKeywordLine || (line.size() == kLongestKeywordLine && c != '\r'))
      throw source_failure(source, "its first line is " + longer_than_allowed());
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
      answer = read_line(fd_, {"/dev/tty", "the terminal the keyword is asked on"});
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

// A file of keywords open for reading, closed however the reading ends.
class KeywordFile {
 public:
  explicit KeywordFile(const Source& source) {
    // A FIFO's opening waits for its writer: a stop ends that wait too.
    while ((fd_ = ::open(source.name.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
      if (const int signo = platform::pending_stop())
        throw StopWhileReading{signo};
    }
    if (fd_ < 0)
      throw source_failure(source, platform::system_reason(errno));
  }
  ~KeywordFile() { ::close(fd_); }
  KeywordFile(const KeywordFile&) = delete;
  KeywordFile& operator=(const KeywordFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

platform::SecretString read_keyword_file(const std::string& path) {
  const Source source{path, "the keyword file"};
  const KeywordFile file(source);
  return read_line(file.fd(), source);
}

platform::SecretString take_from_environment(const std::string& name) {
  char* value = std::getenv(name.c_str());
  if (value == nullptr)
    throw KeywordError("the environment variable " + name + " is not set");
  const std::size_t length = std::strlen(value);
  platform::SecretString keyword;
  if (length <= kLongestKeywordLine)
    keyword.append(value, length);
  // The variable's text lives in this process's memory: overwrite it there too.
  explicit_bzero(value, length);
  ::unsetenv(name.c_str());
  if (length > kLongestKeywordLine)
    throw source_failure({name, "the keyword variable"}, "its value is " + longer_than_allowed());
  return keyword;
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "pair 2", "pairs 1 and 2", "pairs 1, 3 and 4", with the verb that goes with them.
std::string pairs_that(const std::vector<std::size_t>& pairs, const char* one, const char* many) {
  std::string text = pairs.size() == 1 ? "pair " : "pairs ";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0)
      text += i + 1 == pairs.size() ? " and " : ", ";
    text += std::to_string(pairs[i] + 1);
  }
  return text + " " + (pairs.size() == 1 ? one : many);
}

}  // namespace

platform::SecretString read_keyword(const KeywordSource& source, bool confirm) {
  switch (source.from) {
    case KeywordFrom::kTerminal:
      return ask_at_terminal(confirm);
    case KeywordFrom::kFile:
      return read_keyword_file(source.name);
    case KeywordFrom::kDescriptor: {
      const Source descriptor{"descriptor " + std::to_string(source.fd), "the keyword descriptor"};
      // 0, 1 or 2 closed at start is held open on /dev/null, which gives an empty line.
      if (platform::closed_at_start(source.fd))
        throw source_failure(descriptor, platform::system_reason(EBADF));
      return read_line(source.fd, descriptor);
    }
    case KeywordFrom::kEnvironment:
      return take_from_environment(source.name);
  }
  throw std::logic_error("a keyword source without a case");
}

bool KeywordVerdict::all_hex() const {
  return std::all_of(pairs.begin(), pairs.end(),
                     [](PairReading reading) { return reading == PairReading::kHex; });
}

KeywordVerdict judge_keyword(std::string_view keyword) {
  const cipher::KeywordCharacters chars(keyword);
  KeywordVerdict verdict;
  verdict.long_enough = chars.long_enough();
  if (!verdict.long_enough)
    return verdict;
  for (std::size_t pair = 0; pair < verdict.pairs.size(); ++pair) {
    const char first = chars.view()[2 * pair];
    const char second = chars.view()[2 * pair + 1];
    verdict.pairs[pair] = !hex_digit(first)    ? PairReading::kZero
                          : !hex_digit(second) ? PairReading::kFirstDigitAlone
                                               : PairReading::kHex;
  }
  return verdict;
}

std::string non_hex_pairs(const KeywordVerdict& verdict) {
  std::vector<std::size_t> digit_alone;
  std::vector<std::size_t> zero;
  for (std::size_t pair = 0; pair < verdict.pairs.size(); ++pair) {
    if (verdict.pairs[pair] == PairReading::kFirstDigitAlone)
      digit_alone.push_back(pair);
    else if (verdict.pairs[pair] == PairReading::kZero)
      zero.push_back(pair);
  }
  std::string text = "the keyword is not 8 hexadecimal characters: ";
  if (!digit_alone.empty())
    text += pairs_that(digit_alone, "counts as its first digit alone",
                       "count as their first digit alone");
  if (!digit_alone.empty() && !zero.empty())
    text += "; ";
  if (!zero.empty())
    text += pairs_that(zero, "counts as 0", "count as 0");
  return text;
}

std::vector<platform::SecretString> read_keyword_list(const std::string& path) {
  const Source source{path, "the file of keywords to try"};
  const KeywordFile file(source);
  std::vector<platform::SecretString> keywords;
  for (bool ended = false; !ended;) {
    platform::SecretString line = read_line(file.fd(), source, &ended);
    if (!line.empty())
      keywords.push_back(std::move(line));
  }
  return keywords;
}

cipher::KeySchedule schedule_from(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn) {
  // Taken over, so that it is wiped on every way out of here.
  const platform::SecretString text = std::move(keyword);
  const KeywordVerdict verdict = judge_keyword(text);
  if (!verdict.long_enough)
    throw KeywordError("the keyword is shorter than 8 characters");
  if (!verdict.all_hex()) {
    const std::string why = non_hex_pairs(verdict);
    if (strict)
      throw KeywordError(why + " (refused with --strict)");
    warn(why);
  }
  return cipher::schedule_for(cipher::KeywordCharacters(text).view());
}

}  // namespace tarnwell::cli
