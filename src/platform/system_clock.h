// The time of day from the system's wall clock, in local time. The timer reads it twice per
// 512-byte block, so a reading must cost next to nothing: the coarse real-time clock is read,
// and the local date and time are worked out only when the wall-clock second has changed.
#pragma once

#include <ctime>

#include "platform/clock.h"

namespace tarnwell::platform {

class SystemClock : public Clock {
 public:
  TimeOfDay time_of_day() override;
  // The local day of the latest time_of_day() reading (days since 1970-01-01), so that a
  // reading and its day always belong together, also at midnight.
  std::int64_t day_number() override;

 private:
  void local_time_of(std::time_t second);

  std::time_t second_ = -1;  // the wall-clock second the cached fields belong to
  TimeOfDay time_;
  std::int64_t day_ = 0;
};

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (month 1-12).
std::int64_t days_from_civil(std::int64_t year, int month, int day);

}  // namespace tarnwell::platform
