// The interactive program's own screens, used by its road through the run.
#pragma once

#include <array>
#include <string_view>

#include "platform/platform.h"
#include "shell/program.h"

namespace tarnwell::shell {

// The notice text of the title screens: lines 1-16 on the first, 17-32 on the second.
inline constexpr int kNoticeLines = 32;
inline constexpr int kNoticePerScreen = 16;
const std::array<std::string_view, kNoticeLines>& notice_text();

// Lines 1020 to 1210: both title screens with their pauses; ends with the screen cleared.
void title_screens(Program& prog);

// Lines 1780 and 1800: the main menu, drawn afresh after every function, until X is chosen.
// Functions that jump (the file job, the engine's guard) leave it by console::GotoMainMenu.
void main_menu(Program& prog);

// Line 1570: closes all files and reports the failure below the failed screen.
void report_error(Program& prog, const platform::RuntimeError& err);

// Line 1600: asks whether to go on; true for C (continue at the main menu).
bool continue_after_error(Program& prog);

// Whether the error handler takes this failure: only once line 1415 has armed it, and never
// for the memory control errors of 241 and above.
bool handler_takes(const Program& prog, const platform::RuntimeError& err);

}  // namespace tarnwell::shell
