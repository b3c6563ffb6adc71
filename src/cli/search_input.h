// An input of the keyword search, opened once for all of its file's work: read by offset for
// the look at whether it is already plain and for the search (a recover::Source, with pread,
// from any thread), and handed to the file job that writes its result, so that the bytes
// written are the bytes searched. Nothing here holds the file in memory. A pipe or a device is
// first copied into an anonymous file, up to kStreamLimit, since it can be read only once
// (standard input too, unless it is a regular file).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/paths.h"
#include "recover/recover.h"

namespace tarnwell::cli {

// The most of a pipe or device the search takes.
inline constexpr std::uint64_t kStreamLimit = std::uint64_t{64} << 20;

class SearchInput : public recover::Source {
 public:
  SearchInput(platform::Descriptor owned, int fd, std::uint64_t base, std::uint64_t size);

  std::uint64_t size() const override { return size_; }
  // Bytes that cannot be read are left as zeros and the failure is kept (see failure()).
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

  // The errno of the first read that failed, or 0.
  int failure() const { return failure_.load(); }

  // The descriptor, put back at the file's first byte for a job that reads it in sequence.
  int rewound_fd();

 private:
  platform::Descriptor owned_;
  int fd_;
  std::uint64_t base_;  // the offset of the file's first byte (standard input part read)
  std::uint64_t size_;
  mutable std::atomic<int> failure_{0};
};

struct OpenedInput {
  std::unique_ptr<SearchInput> input;  // null when it could not be had
  std::string reason;                  // why not
  bool stopped = false;                // a stop signal came while a stream was copied
};

// Opens `name` (kStdioName: standard input) for the search. `copied` is told the bytes of a
// pipe or device copied so far.
OpenedInput open_search_input(const std::string& name,
                              const std::function<void(std::uint64_t)>& copied);

}  // namespace tarnwell::cli
