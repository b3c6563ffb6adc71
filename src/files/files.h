// What the files folder offers: the engine as the program calls it, the file job of the menu and
// of a batch run with its screen, marks, numbered lines and error numbers (the bytes themselves
// go through job/job.h), the files it holds open, and the timer with its statistics.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cipher/core.h"
#include "console/console.h"
#include "job/job.h"
#include "platform/platform.h"

namespace tarnwell::files {

// Line 1970: the engine as the program calls it. With ctrset neither 0 nor 1 it shows
// "CTRSET% NOT 0 OR 1", waits for a key and jumps to the main menu.
void engine_call(console::Console& con, const cipher::KeySchedule& ks, cipher::CipherState& cs,
                 std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// The timer: a switch and two counters, measured against the time of day in whole seconds.
struct Timer {
  bool timeron = false;
  double timenow = 0;    // the last clock reading, seconds since midnight
  double timestart = 0;  // the reading at the start of the open interval
  bool startflag = false;
  double elapsed = 0;         // timed seconds since the counters were zeroed
  std::int64_t totchars = 0;  // characters handed to the engine while timing
  // The clock's day of timenow and of timestart, so that an interval that spans midnight
  // counts the seconds that really passed.
  std::int64_t nowday = 0;
  std::int64_t startday = 0;
};

// One clock reading: the time of day rounded to the nearest whole second (hundredths from 50
// up count as the next second, 24:00:00 is 0 of the next day), as seconds since midnight.
struct ClockReading {
  std::int64_t day = 0;
  int seconds = 0;
};
ClockReading read_clock(platform::Clock& clock);

void start_interval(Timer& timer, console::Console& con, platform::Clock& clock);  // line 2430
void end_interval(Timer& timer, console::Console& con, platform::Clock& clock);    // line 2440
void show_statistics(Timer& timer, console::Console& con);                         // line 2510

// Runs `call` (an engine call) as one timed interval when the timer is on, counting `chars`
// characters first; with the timer off it only runs `call`.
template <typename Call>
void timed_call(Timer& timer, console::Console& con, platform::Clock& clock, std::int64_t chars,
                Call&& call) {
  if (!timer.timeron) {
    call();
    return;
  }
  timer.totchars += chars;
  start_interval(timer, con, clock);
  call();
  end_interval(timer, con, clock);
}

void zero_counters(Timer& timer, console::Console& con);  // line 2600
void timer_screen(Timer& timer, console::Console& con);   // line 2610

// ---------------------------------------------------------------------------------------------
// The files the job holds open: closed by the job, by the error handler and at program end.
// Each file also closes itself when it goes.
struct OpenFiles {
  explicit OpenFiles(platform::Sys& sys = platform::system_calls()) : sys(sys) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // Closes every open file. Never throws: used on the way out of a failure, where a file's
  // close can report nothing more.
  void close_all() noexcept;
  bool any_open() const { return input.is_open() || output.is_open(); }

  platform::Sys& sys;  // every system call of the file job goes through it
  platform::DosFile input;
  platform::DosFile output;
};

// How a batch job on large files is split over threads: a regular input of at least
// `min_length` bytes, going to another regular file whose space could be reserved, is cut into
// `ranges` contiguous ranges (0: as many as suit this machine's processors), each read,
// transformed and written on its own thread. Anything else goes through chunk after chunk on
// the job's own thread: in place, so that an interrupted job leaves a transformed prefix;
// pipes and devices; small files; and the menu's job with its marks and timer.
using job::ranges_for;
using job::RangeSplit;

// What a file job reads and changes.
struct FileJob {
  console::Console& con;
  platform::Clock& clock;
  const cipher::KeySchedule& ks;
  cipher::CipherState& cs;
  Timer& timer;
  OpenFiles& files;
  std::string& filein;  // names as code-page-437 bytes
  std::string& fileout;
  RangeSplit split{};  // the batch job's threads for large files
  // The same names as typed, before upper-casing: among files whose names differ only in case,
  // the one spelled as typed is meant. Empty: the upper-cased name is all there is.
  std::string filein_typed{};
  std::string fileout_typed{};
};

// Raised by a file job that SIGINT, SIGTERM or SIGHUP asked to stop. From the output's opening
// to the closing of both files the job notes these signals (platform::StopOnSignals) instead of
// dying, finishes the chunk it is writing and ends at that chunk's end: bytes [0, written) of
// the output are the transform of the input's, nothing after them is in the output. The files
// are still open (OpenFiles::close_all). The program reports this and ends by the signal.
struct JobStopped {
  int signo = 0;
  std::int64_t written = 0;
  std::int64_t length = 0;  // the input's length when the job began
  bool in_place = false;    // the input and the output are one file
  std::string fileout;      // the output's name as the program holds it
  std::string path;         // the system's name the output was opened by
};

// What a complete batch job found at its end.
struct JobEnd {
  std::int64_t length = 0;     // the input's length when the job began: the bytes transformed
  std::int64_t input_now = 0;  // its length at the end; more when data was added meanwhile
  bool in_place = false;
};

// Line 3090, from the menu: asks for both names, processes the file, and ends by jumping to the
// main menu (console::GotoMainMenu). Raises JobStopped.
[[noreturn]] void process_files(FileJob& job);

// Line 3874, the batch run: filein and fileout are set. Returns when the output is complete
// and both files are closed; a missing or empty input jumps to the parameter error report
// (console::GotoParamError), an empty one left open. A large file may be done in ranges on
// several threads (see RangeSplit): the bytes written are the same. When such a job fails, the
// output is cut to the end of the part that is complete from its start, and the report says
// that the output is incomplete and the input untouched. Raises JobStopped.
JobEnd process_files_batch(FileJob& job);

}  // namespace tarnwell::files
