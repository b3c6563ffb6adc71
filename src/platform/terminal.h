// The full-screen terminal: draws the 25 x 80 cell grid with ncursesw and decodes its keys.
#pragma once

#include "platform/device.h"
