// The keyword as the program holds it, the keyword dialog (line 2200) and the key schedule as
// the dialog and the batch run enter it (lines 2256 to 2410), with its D display.
#pragma once

#include "cipher/core.h"
#include "platform/secret.h"

namespace tarnwell::console {
class Console;
}

namespace tarnwell::shell {

// The keyword as the program holds it; both strings wipe what they let go of.
struct Keywords {
  platform::SecretString keyword;     // the keyword in force (only its first 8 characters count)
  platform::SecretString oldkeyword;  // the dialog's remembered keyword, shown as the old one
  int kwink = 0;                      // colour of keyword text: fg when shown, bg when hidden
};

// Raised by the key schedule when it refuses a keyword in the dialog: the dialog asks again at
// line 2250.
struct KeywordRefused {};

// Line 2256: checks the keyword's length and builds the schedule. A short keyword shows the
// refusal and jumps: to the parameter error report in a batch run (console::GotoParamError),
// otherwise back to the dialog (KeywordRefused). With con.results.anscode == 'D' it lists the
// codes, pointers, seed and table as they are produced. Ends at line 2410 with a new line and,
// outside a batch run, the press-any-key prompt.
void build_schedule(console::Console& con, const Keywords& keywords, cipher::KeySchedule& ks,
                    bool batch);

// Line 2200: the keyword dialog. Returns with the schedule of the chosen keyword in force.
void keyword_dialog(console::Console& con, Keywords& keywords, cipher::KeySchedule& ks);

// Whether a keyword's schedule is in force: the loop pointers are 1 or more once one is built,
// and 0 only in the all-zero state before the first (the menu reached from the parameter error
// report, before any keyword was accepted).
bool keyword_selected(const cipher::KeySchedule& ks);

}  // namespace tarnwell::shell
