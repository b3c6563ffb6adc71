// A scripted interactive run: the program's state on a headless console whose script can also
// make a key read fail, as a refused file operation or a full disk would make a routine fail.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <string>

#include "cipher/core.h"
#include "console/console.h"
#include "platform/platform.h"
#include "shell/program.h"
#include "support/bytes.h"
#include "support/clocks.h"
#include "support/headless_device.h"

namespace tarnwell::shell::testing_support {

inline constexpr int kThrowBadAlloc = -1;  // fail() with this throws std::bad_alloc
inline constexpr char kEsc = 27;

// Keys come from a HeadlessDevice script; a key marked by fail() raises a failure instead of
// being read.
class FaultyDevice : public platform::Device {
 public:
  testing::HeadlessDevice script;

  void fail(int number) {
    script.press(0, kFaultScan);
    faults_.push_back(number);
  }

  void show(const platform::CellGrid& grid, bool now) override { script.show(grid, now); }
  platform::Key wait_key(const platform::CellGrid& grid) override {
    return check(script.wait_key(grid));
  }
  std::optional<platform::Key> poll_key(const platform::CellGrid& grid) override {
    auto key = script.poll_key(grid);
    if (key)
      return check(*key);
    return key;
  }
  bool break_pending() const override { return script.break_pending(); }

 private:
  static constexpr std::uint8_t kFaultScan = 0xEE;

  platform::Key check(platform::Key key) {
    if (key.ch != 0 || key.scan != kFaultScan)
      return key;
    const int number = faults_.front();
    faults_.pop_front();
    if (number == kThrowBadAlloc)
      throw std::bad_alloc();
    throw platform::RuntimeError(number, "scripted failure");
  }

  std::deque<int> faults_;
};

using testing::blanks;
using testing::StillClock;

class InteractiveRun : public ::testing::Test {
 protected:
  static constexpr int kFg = 15;
  static constexpr int kBg = 1;
  static constexpr std::uint8_t kAttr = (kBg << 4) | kFg;

  InteractiveRun() {
    con.colours = {kFg, kBg};
    con.set_colours(kFg, kBg);
    with_keyword(prog);
  }

  // A run past its first keyword dialog, as the menu always is but after the parameter error
  // report: a keyword's schedule in force.
  static void with_keyword(Program& run) { run.ks = cipher::schedule_for("0123abcd"); }

  void type(const std::string& keys) { dev.script.type(keys); }

  std::string row(int r) const { return console::trimmed_row(con.screen(), r); }
  std::string text_at(int r, int c, int length) const {
    return console::text_at(con.screen(), r, c, length);
  }

  // The menu as it stands while it waits for its key.
  void expect_menu_waiting() const {
    EXPECT_EQ(row(2), blanks(34) + "TARNWELL MENU");
    EXPECT_EQ(row(10), blanks(30) + "Enter Option Letter _");
    EXPECT_EQ(row(11), "");
  }
  void expect_end_screen() const {
    EXPECT_EQ(row(1), blanks(35) + "END TARNWELL");
    for (int r = 2; r <= 25; ++r)
      EXPECT_EQ(row(r), "") << "row " << r;
  }

  FaultyDevice dev;
  console::Console con{dev};
  StillClock clock;
  Program prog{con, clock};
};

}  // namespace tarnwell::shell::testing_support
