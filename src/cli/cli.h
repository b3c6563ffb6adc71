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

// Whether a command line is one for this interface: its first argument starts with '-' and is
// none of "--help", "-h" and "--version", which keep their meaning for the whole program.
bool is_script_command_line(int argc, const char* const* argv);

// Runs the command line and returns its exit status. A run stopped by SIGINT, SIGTERM or
// SIGHUP cleans up, says what was done, and ends by that signal (128 + n to a shell).
int run(int argc, char** argv);

// This interface's usage, the text of its --help.
std::string usage_text();

}  // namespace tarnwell::cli
