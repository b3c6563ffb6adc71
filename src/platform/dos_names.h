// File names as DOS took them: a name is checked for the characters and device names DOS would
// not open as a file, and each part of its path is found the way a file system that ignores
// letter case would find it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys.h"

namespace tarnwell::platform {

// The upper-case letter for a code-page-437 code: a-z, and the seven accented letters that have
// an upper-case form in the code page (ä ö ü é ñ å ç). Every other code is its own.
std::uint8_t dos_upper(std::uint8_t code);

// Whether two code-page-437 names differ at most in letter case (as dos_upper sees it).
bool same_ignoring_case(std::string_view a, std::string_view b);

// Raises RuntimeError 64 for an empty name, or one holding "*", "?" or a NUL byte, and 54 for a
// name whose first five characters name a device ("NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:"
// to "LPT3:", "COM1:" to "COM4:", in any case).
void check_dos_name(std::string_view name);

// The system's name (UTF-8) for the file that `name` (code page 437, upper-cased) stands for,
// after check_dos_name. `typed` is the name as the user typed it, before upper-casing (the same
// length); empty when there is no other form. "\" separates directories as "/" does. Each part
// of the path is the directory entry of exactly that name if there is one, else the one entry
// whose name differs only in letter case. When several differ only in case, the one spelled
// exactly as typed is taken; if none is, the name is refused with error 64, naming them: the
// program never guesses between two files. A part that matches nothing keeps the name as given,
// so a new file is created under the upper-cased name. Parts "." and ".." are taken as they
// stand.
std::string resolve_dos_name(Sys& sys, std::string_view name, std::string_view typed = {});

}  // namespace tarnwell::platform
