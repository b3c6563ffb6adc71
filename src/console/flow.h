// The jumps that do not return. A routine that must continue elsewhere throws one of these; the
// shell catches each in one place and carries on there. They are not errors and do not derive
// from std::exception.
#pragma once

namespace tarnwell::console {

struct GotoMainMenu {};    // line 1780, the main menu
struct GotoEndScreen {};   // line 1890, the end screen
struct GotoParamError {};  // line 1000, the parameter error report

// End the program now, files closed, with this exit status (Ctrl+Break, end of input).
struct EndProgram {
  int status = 0;
};

}  // namespace tarnwell::console
