// The command line for scripts and pipelines, beside the DOS one: GNU-style options, the
// keyword from a terminal prompt, a file, a descriptor or the environment (never from the
// command line itself), and files transformed to standard output, to a named output, beside
// themselves with a suffix, or safely in place, several at once. It needs no terminal
// library: the cipher core, the platform's core pieces, the file job and the keyword search are
// all it links.
#pragma once

#include <string>

namespace tarnwell::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;       // a usage or keyword error: nothing was done
inline constexpr int kExitFileFailed = 2;  // at least one file failed; the others were done
inline constexpr int kExitNotFound = 3;    // --recover: no keyword found for some file

// What the program around this interface tells it: the texts of --help (every form of the
// command line) and of --version, and whether the arguments held a DOS switch before the keyword
// was scrubbed from them (which the scrub may have made unreadable).
struct Context {
  std::string help;
  std::string version;
  bool dos_switches = false;
};

// Whether an argument holds /KW=, /FI= or /FO=, in any case, anywhere.
bool holds_dos_switch(int argc, const char* const* argv);

// Whether a command line is one for this interface: its first argument starts with '-', or it
// is neither the empty tail (no arguments, or blanks only) nor one with a DOS switch, which are
// the DOS road's (the interactive program, the batch run, the parameter error report).
bool is_script_command_line(int argc, const char* const* argv);

// Runs the command line and returns its exit status. A run stopped by SIGINT, SIGTERM or
// SIGHUP cleans up, says what was done, and ends by that signal (128 + n to a shell); one
// whose standard output loses its reader ends by SIGPIPE, silently, as a filter does.
int run(int argc, char** argv, const Context& context);

// This interface's usage: the first part of the program's --help.
std::string usage_text();

}  // namespace tarnwell::cli
