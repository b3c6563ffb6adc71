// The one-line report of a run-time failure that no handler took, and the usage texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace tarnwell::shell {

// The one line for stderr, as UTF-8: "tarnwell: FILE: reason (error N, words, at line M)", then
// " while" and what was being done when that was not opening it, e.g.
// "tarnwell: OUT.BIN: no space left on device (error 61, disk full, at line 2100) while writing
// (1048576 bytes transformed and written)". An empty name shows as "", and a failure with no
// file leads with its detail. Control codes are shown as their screen symbols, so a file name
// cannot send escape sequences.
std::string unhandled_report(const platform::RuntimeError& error, int line);

// The text of --help, and of --version.
std::string usage_text();
std::string version_text();

// True when the arguments ask only for --help / -h, or --version.
bool asks_for_help(int argc, const char* const* argv);
bool asks_for_version(int argc, const char* const* argv);

}  // namespace tarnwell::shell
