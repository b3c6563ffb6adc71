// The locks that keep two jobs off one file, on every road: a job holds a write lock on each
// file it changes (its output, the file it works in, the original it replaces) and a read lock
// on each file it reads, so that a second job that would mix or lose the bytes is refused as
// busy before it writes. They are open file description locks (F_OFD_SETLK): they belong to the
// descriptor, go when it is closed, and two descriptors of one process conflict like two jobs.
#pragma once

#include <sys/stat.h>

#include "platform/sys.h"

namespace tarnwell::platform {

enum class LockFor { kReading, kWriting };

// What another job holds that refused a lock.
enum class Holder { kNone, kReader, kWriter };

// Takes the job's lock on the file open as `fd`, whose status is `st` (for writing, `fd` must be
// open for writing). kNone when it is taken, or the file is not a regular one (a device or a
// pipe is shared by nature), or its file system has no record locks (the job then goes on
// without one); otherwise what the other job holds.
Holder lock_for_job(Sys& sys, int fd, const struct stat& st, LockFor what);

// Gives the job's lock on `fd` up, before the same file is locked through another descriptor
// (a job in place reads and writes one file).
void unlock_for_job(Sys& sys, int fd);

}  // namespace tarnwell::platform
