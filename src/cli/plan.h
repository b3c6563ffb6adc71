// From the names on a command line to the list of file jobs: where each result goes, the
// files found under directories with -r, and the names refused or skipped before any keyword
// is asked.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/sys.h"

namespace tarnwell::cli {

enum class Destination {
  kStdout,   // the result to standard output
  kFile,     // the result to `output`, made afresh (or replacing it with -f)
  kInPlace,  // the result replaces the input
};

struct FileTask {
  std::string input;  // kStdioName: standard input
  Destination to = Destination::kStdout;
  std::string output;         // kFile only; kStdioName: standard output
  bool make_folders = false;  // kFile: the output's folders are made where missing
  // The input already open (a run that read it first): read from where its descriptor
  // stands, never closed by the job.
  int input_fd = -1;
};

struct Refusal {
  std::string name;
  std::string reason;
  // The input whose task was refused, when `name` is another file (its output); else empty.
  std::string input;
};

struct Plan {
  std::vector<FileTask> tasks;
  std::vector<Refusal> refused;  // each counts as a failed file
  std::vector<Refusal> skipped;  // left alone on purpose, said as a warning: no failure
};

// The jobs of a command line, in the order given (a directory's files in name order). A
// combination of options that cannot work throws UsageError. Every look at the files goes
// through `sys`. With --output-dir, each output is the input's path below the directory named
// on the command line (a file named itself: its name alone), under that folder; -S then names
// it as it would beside the input.
Plan plan_tasks(const Options& opts, platform::Sys& sys = platform::system_calls());

// -o names one file: a directory to walk with -r, which has many, throws UsageError.
void refuse_directory_for_one_output(const Options& opts);

// Why the results of `plan` may not go to standard output, when it is a terminal: cipher text
// holds bytes of every value, unreadable there, whose control codes can change the terminal's
// state, and so may a deciphered file; -f writes them there anyway. Empty when they may.
std::string terminal_output_refusal(const Options& opts, const Plan& plan);

// The output name that -S gives `input`: without the suffix if it ends in it, else with it.
std::string suffix_output(const std::string& input, const std::string& suffix);

}  // namespace tarnwell::cli
