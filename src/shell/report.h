// The one-line report of a run-time failure that no handler took, and the usage texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"

namespace tarnwell::shell {

// "tarnwell: error 61 (disk full) at line 2100 writing OUT.BIN ..." as UTF-8 for stderr, with
// control codes shown as their screen symbols so a file name cannot send escape sequences.
std::string unhandled_report(const platform::RuntimeError& error, int line);

// The text of --help, and of --version.
std::string usage_text();
std::string version_text();

// True when the arguments ask only for --help / -h, or --version.
bool asks_for_help(int argc, const char* const* argv);
bool asks_for_version(int argc, const char* const* argv);

}  // namespace tarnwell::shell
