// The batch road and the parameter error report of line 1000.
#pragma once

#include <functional>

#include "platform/device.h"
#include "shell/command_line.h"
#include "shell/program.h"

namespace tarnwell::shell {

// Opens the full-screen terminal for a run that goes on interactively after line 1000. Returns
// nullptr when there is no terminal to open.
using TerminalOpener = std::function<platform::Device*()>;

// Runs the batch road for a tail of kind kBatch or kParamError and returns the exit status.
// Run-time failures are not handled on this road: platform::RuntimeError propagates.
int run_batch(Program& prog, const ParsedTail& tail, const TerminalOpener& open_terminal);

// Line 1000. Shows the values, asks whether to continue, and continues at the main menu (answer
// C) or ends through the end screen. Returns the exit status.
int param_error_report(Program& prog, const TerminalOpener& open_terminal);

}  // namespace tarnwell::shell
