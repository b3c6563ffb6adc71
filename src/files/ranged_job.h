// The batch job for large files on several threads: the file cut into a few contiguous ranges,
// each read, transformed at its own stream offset and written in place by its own thread.
#pragma once

#include <cstdint>

#include "files/files.h"

namespace tarnwell::files::detail {

// True when the batch job on `filelen` bytes goes in ranges: both files regular and not the
// same file, the output's space reserved, the file long enough, and more than one range on this
// machine.
bool goes_in_ranges(FileJob& job, std::int64_t filelen, const OutputReservation& space);

// The whole file in ranges, with both files open. Returns the number of bytes complete from the
// start of the file: `filelen`, or fewer only when a stop signal (platform::pending_stop()) made
// every range stop between two chunks; the output is then cut to that many bytes. The first
// failure of any range stops the others at their next chunk; the output is cut to the end of
// the part complete from its start and RuntimeError is raised with the failure's number.
std::int64_t process_ranges(FileJob& job, std::int64_t filelen);

}  // namespace tarnwell::files::detail
