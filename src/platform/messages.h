// What the program says on standard error: every line starts with its name, and goes out in
// one piece, so that lines written by several threads at once never run into each other.
#pragma once

#include <string>
#include <string_view>

namespace tarnwell::platform {

// The start of every line the program writes to standard error.
inline constexpr std::string_view kMessagePrefix = "tarnwell: ";

// "tarnwell: TEXT".
std::string message(std::string_view text);

// "tarnwell: NAME: REASON", the line about a file that failed.
std::string message(std::string_view name, std::string_view reason);

// All of `text` to descriptor `fd`, again where the system takes only part or a signal
// interrupts; given up silently when the descriptor refuses, for there is nowhere left to tell
// it. Async-signal-safe.
void write_whole(int fd, std::string_view text);

// `text` to standard error as it is (a progress bar's redraw), whole before any other thread's.
void write_stderr(std::string_view text);

// `line` and a line end to standard error in one write, whole before any other thread's.
void write_stderr_line(std::string_view line);

}  // namespace tarnwell::platform
