// Writes chunks of the output on a second thread, so that the batch file job reads and
// transforms the next chunk while the last one is written. One chunk is in flight at a time and
// chunks are written in the order handed over; the caller looks at each chunk's result before
// it hands over the next, so failures come out in the order of the data.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "platform/dos_file.h"

namespace tarnwell::files {

class ChunkWriter {
 public:
  explicit ChunkWriter(platform::DosFile& output);
  // Lets the chunk in flight finish, then ends the thread.
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Starts writing `chunk`, which must stay untouched until finish() returns. The chunk handed
  // over before must have been finished.
  void start(std::span<const std::uint8_t> chunk);

  // Waits for the chunk in flight, if any, and returns how its write went. Afterwards the
  // output file may be used on this thread again.
  platform::IoResult finish();

 private:
  void run();

  platform::DosFile& output_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const std::uint8_t> chunk_;
  bool busy_ = false;  // a chunk is handed over and not yet written
  bool quit_ = false;
  platform::IoResult result_;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace tarnwell::files
