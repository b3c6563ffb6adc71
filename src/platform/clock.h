// The system clock as the timer reads it: the time of day in hours, minutes, seconds and
// hundredths. Tests hand the timer a clock of their own.
#pragma once

#include <cstdint>

namespace tarnwell::platform {

struct TimeOfDay {
  int hours = 0;       // 0-23
  int minutes = 0;     // 0-59
  int seconds = 0;     // 0-59
  int hundredths = 0;  // 0-99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
  // Days since some fixed day, so an interval that spans midnight can count what really passed.
  virtual std::int64_t day_number() = 0;
};

}  // namespace tarnwell::platform
