// What the test-strings folder offers: the screen that enciphers and deciphers a few test
// records and shows each as clear text, cipher text and deciphered text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cipher/core.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/platform.h"

namespace tarnwell::teststrings {

// The most records one run makes or takes from the keyboard.
inline constexpr int kMaxRecords = 10;

// Line 2670, menu choice S: the option screen and its runs, until Esc at the option prompt.
// The records go through the engine with the schedule in force, which this screen never changes.
void test_strings(console::Console& con, const cipher::KeySchedule& ks, cipher::CipherState& cs,
                  files::Timer& timer, platform::Clock& clock);

// The record of sources A and B: the codes from `first` to 127 in ascending order, with code 7
// written twice.
std::string code_range_record(int first);

// The record count typed at line 2800: the first field's numeric value rounded half to even,
// when that is 1 to 10.
std::optional<int> record_count(std::string_view typed);

}  // namespace tarnwell::teststrings
