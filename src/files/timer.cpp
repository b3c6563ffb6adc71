// The timer (lines 2430-2610): intervals against the time of day in whole seconds, the
// statistics of a timed run, and the screen that switches the timer on and off.
#include <cmath>

#include "files/files.h"

namespace tarnwell::files {
namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kLetterO = 79;

}  // namespace

ClockReading read_clock(platform::Clock& clock) {
  const platform::TimeOfDay t = clock.time_of_day();
  ClockReading r;
  r.day = clock.day_number();
  r.seconds = 3600 * t.hours + 60 * t.minutes + t.seconds + (t.hundredths >= 50 ? 1 : 0);
  if (r.seconds >= kSecondsPerDay) {  // 23:59:59.50 and later read as midnight of the next day
    r.seconds -= kSecondsPerDay;
    ++r.day;
  }
  return r;
}

void start_interval(Timer& timer, console::Console& con, platform::Clock& clock) {
  con.line(lines::kStartInterval);
  timer.startflag = true;
  end_interval(timer, con, clock);
}

// The reading step: one routine serves both ends of an interval.
void end_interval(Timer& timer, console::Console& con, platform::Clock& clock) {
  con.line(lines::kEndInterval);
  const ClockReading now = read_clock(clock);
  timer.timenow = now.seconds;
  timer.nowday = now.day;
  if (timer.startflag) {
    timer.startflag = false;
    timer.timestart = timer.timenow;
    timer.startday = timer.nowday;
    return;
  }
  con.line(lines::kAddInterval);
  const double days = static_cast<double>(timer.nowday - timer.startday);
  timer.elapsed = timer.timenow + timer.elapsed - timer.timestart + days * kSecondsPerDay;
}

void show_statistics(Timer& timer, console::Console& con) {
  con.line(lines::kStatistics);
  // The floor of one second; it also keeps the rate below from dividing by zero.
  if (!(timer.elapsed > 1))
    timer.elapsed = 1;
  const double hours = std::trunc(timer.elapsed / 3600);
  const double rest = timer.elapsed - 3600 * hours;
  const double minutes = std::trunc(rest / 60);
  const double seconds = rest - 60 * minutes;

  con.end_line();
  console::Mask time_mask("    Total time ## hours ## minutes ");
  con.print_masked(time_mask, hours);
  con.print_masked(time_mask, minutes);
  console::Mask seconds_mask("##.### seconds");
  con.print_masked(seconds_mask, seconds);
  con.end_line();

  const auto totchars = static_cast<double>(timer.totchars);
  console::Mask chars_mask("    Total characters ##,###,###,###    ");
  con.print_masked(chars_mask, totchars);
  console::Mask rate_mask("    Characters per second  ####,###");
  con.print_masked(rate_mask, totchars / timer.elapsed);
  con.end_line();

  zero_counters(timer, con);
}

void zero_counters(Timer& timer, console::Console& con) {
  con.line(lines::kZeroCounters);
  timer.totchars = 0;
  timer.elapsed = 0;
}

void timer_screen(Timer& timer, console::Console& con) {
  con.line(lines::kTimerScreen);
  con.print_blanks(34);
  con.print("Timer is ");
  con.print(timer.timeron ? "ON" : "OFF");
  con.end_line();
  con.end_line();
  con.print_blanks(14);
  con.print("Press O for Timer on - Press F for Timer off - o/F ");
  con.single_key();
  timer.timeron = con.results.anscode == kLetterO;
}

}  // namespace tarnwell::files
