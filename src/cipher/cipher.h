// What the cipher offers the program: the core (schedule, generator, transform), the engine as
// the program calls it, the schedule's screen entry, and the keyword dialog.
#pragma once

#include <span>
#include <string>

#include "cipher/core.h"

namespace tarnwell::console {
class Console;
}

namespace tarnwell::cipher {

// Line 1970: the engine as the program calls it. With ctrset neither 0 nor 1 it shows
// "CTRSET% NOT 0 OR 1", waits for a key and jumps to the main menu.
void engine_call(console::Console& con, const KeySchedule& ks, CipherState& cs,
                 std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// The keyword as the program holds it.
struct Keywords {
  std::string keyword;     // the keyword in force (only its first 8 characters count)
  std::string oldkeyword;  // the dialog's remembered keyword, shown as the old one
  int kwink = 0;           // colour of keyword text: fg when shown, bg when hidden
};

// Overwrites both keywords, in a way the compiler cannot drop.
void wipe(Keywords& keywords);

// Raised by the key schedule when it refuses a keyword in the dialog: the dialog asks again at
// line 2250.
struct KeywordRefused {};

// Line 2256: checks the keyword's length and builds the schedule. A short keyword shows the
// refusal and jumps: to the parameter error report in a batch run (console::GotoParamError),
// otherwise back to the dialog (KeywordRefused). With con.results.anscode == 'D' it lists the
// codes, pointers, seed and table as they are produced. Ends at line 2410 with a new line and,
// outside a batch run, the press-any-key prompt.
void build_schedule(console::Console& con, const Keywords& keywords, KeySchedule& ks, bool batch);

// Line 2200: the keyword dialog. Returns with the schedule of the chosen keyword in force.
void keyword_dialog(console::Console& con, Keywords& keywords, KeySchedule& ks);

}  // namespace tarnwell::cipher
