// What the files folder offers: the file job (from the menu and from a batch run), the files it
// holds open, and the timer with its statistics.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/cipher.h"
#include "console/console.h"
#include "platform/platform.h"

namespace tarnwell::files {

// ---------------------------------------------------------------------------------------------
// The timer: a switch and two counters, measured against the time of day in whole seconds.
struct Timer {
  bool timeron = false;
  double timenow = 0;    // the last clock reading, seconds since midnight
  double timestart = 0;  // the reading at the start of the open interval
  bool startflag = false;
  double elapsed = 0;          // timed seconds since the counters were zeroed
  std::int64_t totchars = 0;   // characters handed to the engine while timing
};

void start_interval(Timer& timer, console::Console& con, platform::Clock& clock);  // line 2430
void end_interval(Timer& timer, console::Console& con, platform::Clock& clock);    // line 2440
void show_statistics(Timer& timer, console::Console& con);                         // line 2510
void zero_counters(Timer& timer, console::Console& con);                           // line 2600
void timer_screen(Timer& timer, console::Console& con);                            // line 2610

// ---------------------------------------------------------------------------------------------
// The files the job holds open. Closed by the job, by the error handler and at program end.
class OpenFiles {
 public:
  OpenFiles();
  ~OpenFiles();
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // Closes every open file. Never throws: used on the way out of a failure.
  void close_all() noexcept;
  bool any_open() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  Impl* impl_;
};

// What a file job reads and changes.
struct FileJob {
  console::Console& con;
  platform::Clock& clock;
  const cipher::KeySchedule& ks;
  cipher::CipherState& cs;
  Timer& timer;
  OpenFiles& files;
  std::string& filein;   // names as code-page-437 bytes
  std::string& fileout;
};

// Line 3090, from the menu: asks for both names, processes the file, and ends by jumping to the
// main menu (console::GotoMainMenu).
[[noreturn]] void process_files(FileJob& job);

// Line 3874, the batch run: filein and fileout are set. Returns when the output is complete
// and both files are closed; a missing or empty input jumps to the parameter error report
// (console::GotoParamError) with the input left open.
void process_files_batch(FileJob& job);

}  // namespace tarnwell::files
