// Clocks a test controls.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace tarnwell::testing {

// A clock that stands still at noon of day 1: every interval adds nothing.
class StillClock : public platform::Clock {
 public:
  platform::TimeOfDay time_of_day() override { return {12, 0, 0, 0}; }
  std::int64_t day_number() override { return 1; }
};

// A clock that shows what the test sets and, if asked, moves on by a number of hundredths with
// every reading, carrying into the next day.
class SteppingClock : public platform::Clock {
 public:
  void set(int hours, int minutes, int seconds, int hundredths = 0, std::int64_t day = 100) {
    hundredths_ = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
    day_ = day;
  }
  void step_by(int hundredths) { step_ = hundredths; }
  int readings() const { return readings_; }

  platform::TimeOfDay time_of_day() override {
    ++readings_;
    read_day_ = day_;
    const int h = hundredths_;
    hundredths_ += step_;
    if (hundredths_ >= kDay) {
      hundredths_ -= kDay;
      ++day_;
    }
    return {h / 360000, h / 6000 % 60, h / 100 % 60, h % 100};
  }
  std::int64_t day_number() override { return read_day_; }

 private:
  static constexpr int kDay = 86400 * 100;
  int hundredths_ = 0;
  std::int64_t day_ = 100;
  std::int64_t read_day_ = 100;
  int step_ = 0;
  int readings_ = 0;
};

}  // namespace tarnwell::testing
