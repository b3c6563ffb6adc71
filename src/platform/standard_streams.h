// Standard input, output and error as the program relies on them.
#pragma once

#include <string>

namespace tarnwell::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Run first thing: a file
// opened later would otherwise become the program's standard output or error, and its screen
// text or reports would be written into that file. False when /dev/null cannot be opened.
bool open_missing_standard_descriptors();

// True when descriptor `fd` (0-2) was closed when the program started, and so holds /dev/null
// now: it stands in to keep other files off it, never for the data a job reads or writes.
bool closed_at_start(int fd);

// True when `path` names what descriptor `fd` is open on: the same file, pipe or terminal, by
// device and inode. False when either cannot be looked at.
bool same_file(int fd, const std::string& path);

}  // namespace tarnwell::platform
