// What the platform layer offers the rest of TARNWELL: the small stand-ins for what a PC under
// DOS gave the program.
//
//   device.h  - screen cells, keys, and the Device that shows cells and delivers keys
//   errors.h  - RuntimeError (the run-time error number) and the errno -> DOS -> number table
//   cp437.h   - code page 437 to and from Unicode
//   clock.h   - the time of day
//   system_clock.h - the time of day from the system's wall clock, cheap to read often
//   sys.h          - the seam through which the file layer makes its system calls
//   transfer.h     - the one loop around a read or write: interruptions, stops, short moves
//   file_locks.h   - the locks that keep two jobs off one file, on every road
//   attributes.h   - extended attributes and ACLs carried to a replacement; own permissions
//   paths.h        - folders of paths, names through links, a descriptor that closes itself
//   dos_file.h     - a file opened, read, written and closed as DOS did
//   dos_names.h    - file names checked and found as a file system that ignores case would
//   messages.h     - the lines the program writes to standard error, each in one piece
//   page_buffer.h  - a file job's chunk memory on a page boundary, for the kernel's fast copies
//   stop_signals.h - Ctrl+C, SIGTERM and SIGHUP noted for a job to stop at a chunk boundary
//   threads.h      - work on threads that degrades to fewer; the processors one may use
//   shell_words.h  - names quoted for a command the user is told to run
//   standard_streams.h - descriptors 0-2 never left closed; is a name the same file as one
//   secret.h       - strings and queues for key material that wipe what they give up
#pragma once

#include "platform/attributes.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/device.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/file_locks.h"
#include "platform/messages.h"
#include "platform/page_buffer.h"
#include "platform/paths.h"
#include "platform/retry.h"
#include "platform/secret.h"
#include "platform/shell_words.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/sys.h"
#include "platform/system_clock.h"
#include "platform/threads.h"
#include "platform/transfer.h"
