/*
 * One mutex and condition variable serve both directions: setting busy_ wakes the writing thread,
 * clearing it wakes a wait in finish() or the destructor.
 */
#include "files/chunk_writer.h"

namespace tarnwell::files {

ChunkWriter::ChunkWriter(platform::DosFile& output) : output_(output), thread_([this] { run(); }) {}

ChunkWriter::~ChunkWriter() {
  {
    std::unique_lock lock(mutex_);
    // run() tests quit_ before it takes a chunk, so setting quit_ while busy_ could drop a chunk
    // handed over but not yet begun.
    changed_.wait(lock, [this] { return !busy_; });
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ChunkWriter::start(std::span<const std::uint8_t> chunk) {
  {
    std::lock_guard lock(mutex_);
    chunk_ = chunk;
    result_ = {};
    busy_ = true;
  }
  changed_.notify_all();
}

platform::IoResult ChunkWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return result_;
}

void ChunkWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || quit_; });
    if (quit_)
      return;
    const std::span<const std::uint8_t> chunk = chunk_;
    lock.unlock();
    const platform::IoResult result = output_.write(chunk);
    lock.lock();
    // Stored before busy_ clears, so finish() returns this chunk's result.
    result_ = result;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace tarnwell::files
