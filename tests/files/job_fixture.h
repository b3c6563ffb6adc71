// What the tests of the file job share: a fresh directory, the system calls behind a seam that
// can fail, a scripted console, a clock the test sets, and a scheduled keyword.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cipher/cipher.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/platform.h"
#include "platform/temp_dir.h"

namespace tarnwell::files {

// A clock that shows what the test sets and, if asked, moves on by a number of hundredths with
// every reading, carrying into the next day.
class FakeClock : public platform::Clock {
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

class JobTest : public ::testing::Test {
 protected:
  static constexpr const char* kKeyword = "3A7F19C2";

  // The output the job must give for `input`: the reference engine over all of it at once.
  std::vector<std::uint8_t> expected_output(const std::vector<std::uint8_t>& input) const {
    cipher::CipherState fresh;
    fresh.ctrset = 1;
    std::vector<std::uint8_t> out(input.size());
    cipher::transform_reference(ks, fresh, input, out);
    return out;
  }

  // Runs the batch job with these names; the error it raised, if any.
  std::optional<platform::RuntimeError> run_batch(const std::string& in, const std::string& out) {
    filein = in;
    fileout = out;
    try {
      process_files_batch(job);
    } catch (const platform::RuntimeError& e) {
      return e;
    }
    return std::nullopt;
  }

  // Runs the menu's file job on the scripted keys, to its jump back to the menu; the error it
  // raised instead, if any.
  std::optional<platform::RuntimeError> run_interactive() {
    try {
      process_files(job);
    } catch (const console::GotoMainMenu&) {
      return std::nullopt;
    } catch (const platform::RuntimeError& e) {
      return e;
    }
  }

  std::string row(int r) const { return console::trimmed_row(con.screen(), r); }

  testing::TempDir dir;
  platform::FaultySys sys;
  console::HeadlessDevice dev;
  console::Console con{dev};
  FakeClock clock;
  cipher::KeySchedule ks = cipher::schedule_for(kKeyword);
  cipher::CipherState cs;
  Timer timer;
  OpenFiles files{sys};
  std::string filein;
  std::string fileout;
  FileJob job{con, clock, ks, cs, timer, files, filein, fileout};
};

}  // namespace tarnwell::files
