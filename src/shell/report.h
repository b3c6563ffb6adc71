// The one-line report of a run-time failure that no handler took, and the usage texts.
#pragma once

#include <string>
#include <string_view>

#include "files/files.h"
#include "platform/errors.h"

namespace tarnwell::shell {

// The one line for stderr, as UTF-8: "tarnwell: FILE: reason (error N, words, at line M)", then
// " while" and what was being done when that was not opening it, e.g.
// "tarnwell: OUT.BIN: no space left on device (error 61, disk full, at line 2100) while writing
// (1048576 bytes transformed and written)". An empty name shows as "", and a failure with no
// file leads with its detail. Control codes are shown as their screen symbols, so a file name
// cannot send escape sequences.
std::string unhandled_report(const platform::RuntimeError& error, int line);

// The report of a job that a signal stopped, as lines for stderr (no line end after the last): the
// bytes transformed and written, and for a job in place how far the file is transformed and the one
// command that finishes it.
std::string stopped_report(const files::JobStopped& stopped);

// The one-line note on an input that grew while a batch job ran (the bytes added were not
// transformed), or "" when it did not grow.
std::string grown_input_note(const files::JobEnd& end, std::string_view filein,
                             std::string_view fileout);

// The part of --help that describes the DOS form and the interactive program (the command line
// for scripts, which reads --help and --version, comes first), and the text of --version.
std::string usage_text();
std::string version_text();

}  // namespace tarnwell::shell
