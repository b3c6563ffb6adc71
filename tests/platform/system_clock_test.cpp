#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tarnwell::platform {
namespace {

TEST(DaysFromCivil, KnownDates) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 2, 29), 11016);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(2024, 1, 1), 19723);
  EXPECT_EQ(days_from_civil(2100, 3, 1) - days_from_civil(2100, 2, 28), 1) << "no leap day";
}

// The clock agrees with the local time the C library gives for the same moment.
TEST(SystemClock, AgreesWithLocalTime) {
  SystemClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const TimeOfDay t = clock.time_of_day();
    const std::int64_t day = clock.day_number();
    const std::time_t after = std::time(nullptr);
    if (before != after)
      continue;  // a second boundary in between: try again
    std::tm local{};
    localtime_r(&before, &local);
    const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int got = t.hours * 3600 + t.minutes * 60 + t.seconds;
    // The coarse clock may lag the fine one by a tick across a second boundary.
    EXPECT_LE((expected - got + 86400) % 86400, 1);
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
    const std::int64_t today =
        days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const bool lagged_over_midnight = got == 86399 && expected == 0;
    EXPECT_EQ(day, lagged_over_midnight ? today - 1 : today);
    return;
  }
  GTEST_SKIP() << "the second kept changing";
}

TEST(SystemClock, ReadingsNeverGoBackWithinADay) {
  SystemClock clock;
  TimeOfDay last = clock.time_of_day();
  std::int64_t last_day = clock.day_number();
  for (int i = 0; i < 100000; ++i) {
    const TimeOfDay t = clock.time_of_day();
    const std::int64_t day = clock.day_number();
    const auto key = [](std::int64_t d, const TimeOfDay& x) {
      return ((d * 24 + x.hours) * 60 + x.minutes) * 6000 + x.seconds * 100 + x.hundredths;
    };
    ASSERT_GE(key(day, t), key(last_day, last));
    last = t;
    last_day = day;
  }
}

}  // namespace
}  // namespace tarnwell::platform
