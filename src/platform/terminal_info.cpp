/*
 * Asks curses what a terminal description offers, to judge whether a terminal type can be driven
 * full-screen and to build the bytes that put a terminal back in order. Questions about a named
 * type load its description for the length of one call through a guard object, which then puts the
 * previous one back. Lookups go through the global cur_term, so an answer depends on which
 * description is current at that moment. The reset sequence and the alternate-screen test load
 * nothing and read the terminal that is already current.
 */
#include "platform/terminal_info.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace tarnwell::platform {
namespace {

// A string capability of the current terminal, or nullptr when it has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  // curses marks a name that is not a string capability with the address -1.
  return value == nullptr ||
                 value == reinterpret_cast<const char*>(-1)  // NOLINT(performance-no-int-to-ptr)
             ? nullptr
             : value;
}

void append_capability(std::string& out, const char* name) {
  if (const char* value = capability(name))
    out += strip_padding(value);
}

// The description of a terminal type, loaded for a look and dropped again; a terminal that
// curses is driving meanwhile keeps its own.
class LoadedDescription {
 public:
  // cur_term has to be saved before setupterm runs, because a successful call replaces it.
  LoadedDescription(const char* term, int fd) : previous_(cur_term) {
    // With a status pointer setupterm reports a failure to the caller; given a null one it would
    // print a message and end the program.
    ok_ = setupterm(term, fd, &status_) == OK;
  }
  ~LoadedDescription() {
    // set_curterm overwrites cur_term, so the loaded pointer is taken first; it is freed only once
    // the earlier terminal is current again.
    TERMINAL* loaded = cur_term;
    set_curterm(previous_);
    if (ok_ && loaded != previous_)
      del_curterm(loaded);
  }
  // A copy would free the same description a second time.
  LoadedDescription(const LoadedDescription&) = delete;
  LoadedDescription& operator=(const LoadedDescription&) = delete;

  bool ok() const { return ok_; }
  int status() const { return status_; }

 private:
  TERMINAL* previous_;
  bool ok_ = false;
  int status_ = 0;
};

}  // namespace

std::string terminal_type_problem(const char* term, int fd) {
  if (term == nullptr || term[0] == '\0') {
    return "TERM is not set, so the terminal type is unknown; set TERM (for example "
           "TERM=xterm-256color)";
  }
  const std::string name = term;
  if (name == "dumb") {
    return "the terminal type is \"dumb\", which cannot place the cursor; a full-screen "
           "terminal is needed";
  }
  const LoadedDescription description(term, fd);
  if (!description.ok()) {
    // setupterm sets 1 on success as well, so it means a hardcopy terminal only after ok() was
    // false.
    if (description.status() == 1) {
      return "the terminal type \"" + name +
             "\" is a hardcopy terminal, which cannot place "
             "the cursor";
    }
    if (description.status() == 0) {
      return "no description of the terminal type \"" + name +
             "\" was found, or it is a "
             "generic type that cannot place the cursor";
    }
    return "no terminal descriptions (terminfo) were found";
  }
  const bool addressable = capability("cup") != nullptr;
  if (!addressable) {
    return "the terminal type \"" + name + "\" cannot place the cursor (no cup capability)";
  }
  return {};
}

std::optional<ColourAbilities> colour_abilities(const char* term, int fd) {
  if (term == nullptr || term[0] == '\0')
    return std::nullopt;
  const LoadedDescription description(term, fd);
  if (!description.ok())
    return std::nullopt;
  // Both numbers must be read while the description is loaded; its destructor runs on return.
  const ColourAbilities abilities{tigetnum("colors"), tigetnum("pairs")};
  return abilities;
}

std::string strip_padding(std::string_view capability) {
  std::string out;
  out.reserve(capability.size());
  std::size_t i = 0;
  while (i < capability.size()) {
    // In "a$<5>b" the '>' is at 4, so i jumps from 1 to 5 and "ab" remains. A "$<" that is never
    // closed is kept as ordinary text.
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      const std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(capability[i++]);
  }
  return out;
}

std::string reset_sequence(int screen_lines) {
  std::string out = "\x18";  // CAN: ends an escape sequence cut off by the signal
  append_capability(out, "sgr0");
  append_capability(out, "op");
  // Rows count from 0, so 24 lines give the region 0 to 23.
  if (const char* csr = capability("csr"); csr != nullptr && screen_lines > 0) {
    if (const char* whole = tiparm(csr, 0, screen_lines - 1))
      out += strip_padding(whole);
  }
  append_capability(out, "cnorm");
  append_capability(out, "rmkx");
  append_capability(out, "rmcup");
  return out;
}

bool has_alternate_screen() {
  return capability("smcup") != nullptr && capability("rmcup") != nullptr;
}

}  // namespace tarnwell::platform
