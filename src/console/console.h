// What the console offers every screen of TARNWELL, one header per concern:
//   screen.h  - the 25 x 80 text screen model (cells, attribute, cursor, pending wrap) and its
//               text read back
//   format.h  - numbers in free format and through a mask, blanks and repeated characters
//   parse.h   - reading a typed count: its first field, its numeric value, the rounding
//   results.h - what the input routines leave for their callers, the screen colours
//   io.h      - the console: the screen on a device, the key reads, the input routines
//   lines.h   - the numbered lines, named for what each does
//   flow.h    - the jumps that do not return
#pragma once

#include "console/flow.h"
#include "console/format.h"
#include "console/io.h"
#include "console/lines.h"
#include "console/parse.h"
#include "console/results.h"
#include "console/screen.h"
#include "platform/platform.h"
