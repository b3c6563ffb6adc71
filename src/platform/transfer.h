// The one loop around a read or a write of a file's bytes: interrupted calls tried again (or a
// stop asked for honoured), short transfers continued, a write that stores nothing taken for a
// full disk, and an output that does not block waited for while it takes nothing. The file job
// and DosFile both move their bytes through it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/sys.h"

namespace tarnwell::platform {

// What a read or write achieved: the bytes moved, and the errno that stopped it early (0 when
// it ran to completion, or for a read, to the end of the file); or that a stop was asked for
// while a call waited.
struct IoResult {
  std::size_t bytes = 0;
  int err = 0;
  bool stopped = false;
};

// How a transfer meets a signal and a full pipe.
struct TransferWaits {
  // Asked when a call was interrupted by a signal: true ends the transfer there (`stopped`),
  // false tries again. Without it, interrupted calls are always tried again.
  std::function<bool()> stop;
  // For a descriptor that does not block: called, a moment apart, while it can take nothing
  // (EAGAIN). It may throw to end the wait. Without it, EAGAIN is a failure.
  std::function<void()> wait;
};

// Reads into `buf`, at file offset `at` (pread) or in sequence (read). `fill`: until `buf` is
// full, the file ends or a call fails; otherwise what one call gives, as a pipe gives it.
IoResult read_into(Sys& sys, int fd, std::span<std::uint8_t> buf, std::optional<off_t> at,
                   bool fill, const TransferWaits& waits = {});

// Writes all of `data`, at file offset `at` (pwrite) or in sequence (write). A call that
// stores nothing ends it with ENOSPC: the disk is full.
IoResult write_from(Sys& sys, int fd, std::span<const std::uint8_t> data, std::optional<off_t> at,
                    const TransferWaits& waits = {});

}  // namespace tarnwell::platform
