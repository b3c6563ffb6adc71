// What the platform layer offers the rest of TARNWELL: the small stand-ins for what a PC under
// DOS gave the program.
//
//   device.h  - screen cells, keys, and the Device that shows cells and delivers keys
//   errors.h  - RuntimeError (the run-time error number) and the errno -> DOS -> number table
//   cp437.h   - code page 437 to and from Unicode
//   clock.h   - the time of day
#pragma once

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/device.h"
#include "platform/errors.h"
