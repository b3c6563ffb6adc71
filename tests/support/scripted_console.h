// A console on a scripted headless device, and its screen read back as text: the fixture that
// every screen's tests start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/headless_device.h"

namespace tarnwell::testing {

class ScriptedConsole {
 public:
  // Row r without its trailing blanks.
  std::string row(int r) const { return console::trimmed_row(con.screen(), r); }
  // `length` cells of row r from column c.
  std::string text_at(int r, int c, int length) const {
    return console::text_at(con.screen(), r, c, length);
  }
  std::uint8_t attr(int r, int c) const { return con.screen().cell(r, c).attr; }

  // Screen rows `first`, `first` + 1, ... hold `rows` (trailing blanks left out).
  void expect_screen(const std::vector<std::string>& rows, int first = 1) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = first + static_cast<int>(i);
      EXPECT_EQ(row(r), rows[i]) << "screen row " << r;
    }
  }

  HeadlessDevice dev;
  console::Console con{dev};
};

}  // namespace tarnwell::testing
