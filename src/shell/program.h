// The program's state for one run and the roads through it.
#pragma once

#include <string>

#include "cipher/core.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/platform.h"
#include "shell/keywords.h"

namespace tarnwell::shell {

// Everything one run holds, owned here and handed to the parts by reference.
struct Program {
  // `sys` carries every system call of the file job (tests hand in one that fails on cue).
  Program(console::Console& con, platform::Clock& clock,
          platform::Sys& sys = platform::system_calls())
      : con(con), clock(clock), files(sys) {}

  console::Console& con;
  platform::Clock& clock;

  bool batch = false;
  cipher::KeySchedule ks;
  cipher::CipherState cs;
  Keywords keywords;  // the keyword in force and the dialog's old keyword
  files::Timer timer;
  files::OpenFiles files;
  std::string filein;
  std::string fileout;

  // The error handler: armed at line 1415 and never disarmed.
  bool handler_armed = false;

  // The schedule does not outlive the run in memory (the keywords wipe themselves).
  ~Program() { cipher::wipe(ks); }
};

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitParamError = 1;  // ended from the parameter error report
// An unhandled run-time failure, no terminal, or the program ended from the error handler's
// question (the last job failed).
inline constexpr int kExitFailure = 2;

// The colours of every screen: 15 on 1 on a colour display, else 7 on 0.
console::Colours screen_colours(bool colour_display);

// The start of a run: the screen cleared, the colours chosen (`colour`: whether the display
// shows colour), not a batch run until the batch road says so.
void start_up(Program& prog, bool colour);

// The interactive road from the first title screen (line 1020): titles, line 1415, the menu.
// Returns the exit status when the program ends.
int run_interactive(Program& prog);

// The main menu loop (line 1780) until the program ends; with the handler armed or not.
// Returns the exit status.
int run_menu(Program& prog);

// The end screen (line 1890).
void end_screen(Program& prog);

}  // namespace tarnwell::shell
