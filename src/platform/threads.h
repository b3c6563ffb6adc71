// Work on threads, the one way the program runs anything at once: the batch job's ranges, the
// command line's files with -j, and the keyword search. A system that will not start as many
// threads as asked (a process limit, little memory) gets the work done on fewer, down to the
// caller's own thread, never an abort.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace tarnwell::platform {

// The processors this process may run on: its affinity mask (taskset, a container's cpuset),
// not the machine's count; at least 1.
unsigned processors();

// The number of workers for `asked`: itself, or with 0 one per processor.
unsigned workers_for(unsigned asked);

// Runs item(worker, i) once for each i in [0, items), on up to `workers` workers at once, and
// returns when every item handed out is done. Items are handed out in order from one counter,
// so whoever runs takes the next; `worker` (below `workers`) names a worker's own scratch.
//
// Without `watch`, the calling thread is worker 0 and the others run on threads of their own.
// With `watch`, every worker runs on a thread of its own and the calling thread calls watch()
// about every `every` meanwhile (to report progress, to notice a stop); a false answer hands out
// no more items. When no thread can be started at all, the calling thread runs the items itself
// and calls watch() between them.
void for_each_item(unsigned workers, std::size_t items,
                   const std::function<void(unsigned worker, std::size_t item)>& item,
                   const std::function<bool()>& watch = {},
                   std::chrono::milliseconds every = std::chrono::milliseconds(40));

}  // namespace tarnwell::platform
