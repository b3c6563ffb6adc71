#include "platform/system_clock.h"

#include <time.h>

namespace tarnwell::platform {

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Counts in eras of 400 years starting on 1 March, so that the leap day ends a year.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void SystemClock::local_time_of(std::time_t second) {
  std::tm local{};
  localtime_r(&second, &local);
  second_ = second;
  time_.hours = local.tm_hour;
  time_.minutes = local.tm_min;
  // A leap second shows as the 60th second; the time of day has none.
  time_.seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  day_ = days_from_civil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
}

TimeOfDay SystemClock::time_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec != second_)
    local_time_of(now.tv_sec);
  time_.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time_;
}

std::int64_t SystemClock::day_number() {
  if (second_ < 0)
    time_of_day();
  return day_;
}

}  // namespace tarnwell::platform
