// The timer: clock readings in whole seconds, intervals, the statistics rows and the timer
// screen.
#include <gtest/gtest.h>

#include "console/console.h"
#include "files/files.h"
#include "job_fixture.h"

namespace tarnwell::files {
namespace {

// Drives the timer with a scripted clock and a headless console, then checks its counters, the
// console's current line number and the text on the screen. One helper sets the clock, starts an
// interval, moves the clock and ends it. The other loads the totals, clears the screen, prints the
// statistics and returns rows 2 and 3. Tests in the fixture share one timer within a test, so
// successive intervals add to the same elapsed total.
class TimerTest : public ::testing::Test {
 protected:
  // One interval from the first time to the second, each given as (day, h, m, s, hundredths).
  void interval(std::int64_t day1, int h1, int m1, int s1, int c1, std::int64_t day2, int h2,
                int m2, int s2, int c2) {
    clock.set(h1, m1, s1, c1, day1);
    start_interval(timer, con, clock);
    clock.set(h2, m2, s2, c2, day2);
    end_interval(timer, con, clock);
  }

  // The two statistics rows after a total of `elapsed` seconds and `totchars` characters.
  std::pair<std::string, std::string> statistics(double elapsed, std::int64_t totchars) {
    // Both totals are set on each call because showing the statistics zeroes them.
    timer.elapsed = elapsed;
    timer.totchars = totchars;
    con.clear();
    show_statistics(timer, con);
    return {console::trimmed_row(con.screen(), 2), console::trimmed_row(con.screen(), 3)};
  }

  // Declared before the console, which is constructed from it; members are initialised in
  // declaration order.
  testing::HeadlessDevice dev;
  console::Console con{dev};
  testing::SteppingClock clock;
  Timer timer;
};

// A half second rounds up and the carry runs through minutes, hours and day: 0:59:59.50 gives
// 3600, while 23:59:59.50 on day 100 gives second 0 of day 101.
TEST_F(TimerTest, AReadingRoundsTheHundredthsToTheNearestSecond) {
  const struct {
    int h, m, s, c;
    std::int64_t day;
    int seconds;
  } cases[] = {
      {0, 0, 0, 0, 100, 0},       {12, 0, 0, 49, 100, 43200},   {12, 0, 0, 50, 100, 43201},
      {0, 59, 59, 50, 100, 3600}, {13, 59, 59, 99, 100, 50400}, {23, 59, 59, 49, 100, 86399},
      {23, 59, 59, 50, 101, 0},  // 24:00:00 is midnight of the next day
  };
  for (const auto& c : cases) {
    clock.set(c.h, c.m, c.s, c.c, 100);
    const ClockReading r = read_clock(clock);
    EXPECT_EQ(r.seconds, c.seconds) << c.h << ":" << c.m << ":" << c.s << "." << c.c;
    EXPECT_EQ(r.day, c.day) << c.h << ":" << c.m << ":" << c.s << "." << c.c;
  }
}

TEST_F(TimerTest, AnIntervalCountsTheSecondBoundariesItCrosses) {
  interval(100, 10, 0, 0, 0, 100, 10, 0, 0, 49);  // within one rounded second
  EXPECT_EQ(timer.elapsed, 0);
  // Both ends are rounded before subtracting: 36000 and 36001, so one hundredth counts as a full
  // second.
  interval(100, 10, 0, 0, 49, 100, 10, 0, 0, 50);  // a hundredth, across a boundary
  EXPECT_EQ(timer.elapsed, 1);
  // Adds 62 to the 1 already counted, hence 63.
  interval(100, 10, 0, 0, 0, 100, 10, 1, 2, 0);
  EXPECT_EQ(timer.elapsed, 63);
  EXPECT_EQ(timer.timestart, 36000);
  EXPECT_EQ(timer.timenow, 36062);
  EXPECT_FALSE(timer.startflag);
}

TEST_F(TimerTest, AnIntervalOverMidnightCountsTheSecondsThatPassed) {
  // 86398 to 3 on the next day: 2 seconds before midnight plus 3 after it.
  interval(100, 23, 59, 58, 0, 101, 0, 0, 3, 0);
  EXPECT_EQ(timer.elapsed, 5);
  // The start rounds up to second 0 of day 101, the same reading as the end, so nothing is added
  // and the total stays 5.
  interval(100, 23, 59, 59, 60, 101, 0, 0, 0, 20);  // rounds to midnight at both ends
  EXPECT_EQ(timer.elapsed, 5);
}

TEST_F(TimerTest, TheReadingStepSetsItsLines) {
  clock.set(1, 0, 0);
  start_interval(timer, con, clock);
  EXPECT_EQ(con.current_line(), lines::kEndInterval);
  EXPECT_TRUE(timer.elapsed == 0 && !timer.startflag);
  end_interval(timer, con, clock);
  EXPECT_EQ(con.current_line(), lines::kAddInterval);
  zero_counters(timer, con);
  EXPECT_EQ(con.current_line(), lines::kZeroCounters);
}

TEST_F(TimerTest, StatisticsRowsWithTheOneSecondFloor) {
  // Zero elapsed time is shown and divided as 1 second, so 1,000 characters give a rate of 1,000.
  const auto [time_row, chars_row] = statistics(0, 1000);
  EXPECT_EQ(time_row, "    Total time  0 hours  0 minutes  1.000 seconds");
  EXPECT_EQ(chars_row,
            "    Total characters          1,000        Characters per second     1,000");
  EXPECT_EQ(time_row.size(), 49u);
  EXPECT_EQ(chars_row.size(), 74u);
  EXPECT_EQ(con.row(), 4) << "both rows are ended";
  EXPECT_EQ(timer.elapsed, 0) << "the counters are zeroed afterwards";
  EXPECT_EQ(timer.totchars, 0);
  EXPECT_EQ(con.current_line(), lines::kZeroCounters);
}

TEST_F(TimerTest, StatisticsRowsOfLongerRuns) {
  // 3725 is 3600 + 2 * 60 + 5, and 7450 / 3725 gives the rate of 2 below.
  EXPECT_EQ(statistics(3725, 7450).first, "    Total time  1 hours  2 minutes  5.000 seconds");
  EXPECT_EQ(statistics(3725, 7450).second,
            "    Total characters          7,450        Characters per second         2");
  EXPECT_EQ(statistics(3600, 1).first, "    Total time  1 hours  0 minutes  0.000 seconds");
  EXPECT_EQ(statistics(1, 0).first, "    Total time  0 hours  0 minutes  1.000 seconds");
  EXPECT_EQ(statistics(59, 0).first, "    Total time  0 hours  0 minutes 59.000 seconds");
  EXPECT_EQ(statistics(2, 3).second,
            "    Total characters              3        Characters per second         2")
      << "1.5 rounds up";
}

TEST_F(TimerTest, StatisticsFieldsThatOverflowShowAPercentSign) {
  // 360000 seconds are 100 hours, one digit too many for the field. The number is still printed in
  // full behind the percent sign, which pushes the rest of the row right. The rate, about
  // 342,935.5, rounds up and fits.
  const auto [time_row, chars_row] = statistics(360000, std::int64_t{123456789012});
  EXPECT_EQ(time_row, "    Total time %100 hours  0 minutes  0.000 seconds");
  EXPECT_EQ(chars_row,
            "    Total characters %123,456,789,012        Characters per second   342,936");
  // The same number fits the wider total field but overflows the rate field.
  EXPECT_EQ(statistics(1, 5'000'000).second,
            "    Total characters      5,000,000        Characters per second  %5,000,000");
}

TEST_F(TimerTest, TheTimerScreenSwitchesOnOnlyForO) {
  const struct {
    console::Key key;
    bool on;
  } cases[] = {{{'o', 24}, true}, {{'O', 24}, true}, {{'F', 33}, false}, {{'f', 33}, false},
               {{27, 1}, false},  {{13, 28}, false}, {{'x', 45}, false}, {{0, 72}, false}};
  // Both starting states are tried to show that the key alone decides: any listed key other than o
  // or O, Esc and Enter included, switches a running timer off.
  for (const bool before : {false, true}) {
    for (const auto& c : cases) {
      con.clear();
      con.locate(12, 1);
      timer.timeron = before;
      dev.press(c.key.ch, c.key.scan);
      timer_screen(timer, con);
      EXPECT_EQ(timer.timeron, c.on) << int{c.key.ch};
      // The status is printed before the key is read, so it shows the old state.
      EXPECT_EQ(console::text_at(con.screen(), 12, 35, 12),
                before ? "Timer is ON " : "Timer is OFF");
      EXPECT_EQ(console::trimmed_row(con.screen(), 13), "");
      EXPECT_EQ(console::text_at(con.screen(), 14, 15, 51),
                "Press O for Timer on - Press F for Timer off - o/F ");
      EXPECT_EQ(con.current_line(), lines::kSingleKey);
    }
  }
}

}  // namespace
}  // namespace tarnwell::files
