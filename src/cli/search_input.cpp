#include "cli/search_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/job.h"
#include "cli/options.h"
#include "job/job.h"
#include "platform/errors.h"
#include "platform/page_buffer.h"
#include "platform/stop_signals.h"
#include "platform/transfer.h"

namespace tarnwell::cli {
namespace {

constexpr std::size_t kCopyChunk = job::kChunkBytes;
// How long a wait for a pipe's next bytes goes before it looks for a stop again.
constexpr int kWaitMs = 50;

bool stop_pending() {
  return platform::pending_stop() != 0;
}

OpenedInput failed(int err) {
  return {nullptr, platform::system_reason(err), false};
}

// Waits until `fd` has bytes to give (or has ended): false when a stop came first. Whichever
// thread the stop signal reached, a copy waiting on a quiet pipe sees it within moments.
bool ready_unless_stopped(int fd) {
  for (;;) {
    if (stop_pending())
      return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kWaitMs);
    if (ready > 0 || (ready < 0 && errno != EINTR))
      return true;  // ready, ended, or an error the read then gives
  }
}

// A pipe's or a device's bytes copied into an anonymous file. The copy takes the mode of a
// new file, which the job then gives the output of a stream.
OpenedInput copy_stream(int from, const std::function<void(std::uint64_t)>& copied) {
  platform::Sys& sys = platform::system_calls();
  platform::Descriptor copy(sys, ::memfd_create("tarnwell-input", MFD_CLOEXEC));
  if (!copy.is_open() || ::fchmod(copy.get(), new_file_mode()) != 0)
    return failed(errno);
  const platform::PageBuffer chunk(kCopyChunk);
  const platform::TransferWaits waits{stop_pending, {}};
  std::uint64_t total = 0;
  for (;;) {
    if (!ready_unless_stopped(from))
      return {nullptr, "", true};
    const platform::IoResult got =
        platform::read_into(sys, from, chunk.span(), std::nullopt, /*fill=*/false, waits);
    if (got.stopped || stop_pending())
      return {nullptr, "", true};
    if (got.err != 0)
      return failed(got.err);
    if (got.bytes == 0)
      break;
    total += got.bytes;
    if (total > kStreamLimit)
      return {nullptr,
              "not a regular file and more than " + std::to_string(kStreamLimit >> 20) +
                  " MiB: the search holds a pipe or a device in memory; save it to a file and "
                  "name that",
              false};
    const platform::IoResult put =
        platform::write_from(sys, copy.get(), chunk.span().first(got.bytes), std::nullopt, waits);
    if (put.err != 0)
      return failed(put.err);
    copied(total);
  }
  const int fd = copy.get();
  return {std::make_unique<SearchInput>(std::move(copy), fd, 0, total), "", false};
}

}  // namespace

SearchInput::SearchInput(platform::Descriptor owned, int fd, std::uint64_t base, std::uint64_t size)
    : owned_(std::move(owned)), fd_(fd), base_(base), size_(size) {}

void SearchInput::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const platform::IoResult got =
      platform::read_into(platform::system_calls(), fd_, out, static_cast<off_t>(base_ + offset),
                          /*fill=*/true);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got.bytes), out.end(), 0);
  if (got.err != 0) {
    int none = 0;
    failure_.compare_exchange_strong(none, got.err);
  }
}

int SearchInput::rewound_fd() {
  ::lseek(fd_, static_cast<off_t>(base_), SEEK_SET);
  return fd_;
}

OpenedInput open_search_input(const std::string& name,
                              const std::function<void(std::uint64_t)>& copied) {
  platform::Sys& sys = platform::system_calls();
  platform::Descriptor owned;
  int fd = STDIN_FILENO;
  if (name != kStdioName) {
    owned = platform::Descriptor(sys, sys.open(name.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!owned.is_open())
      return failed(errno);
    fd = owned.get();
  }
  struct stat st {};
  if (sys.fstat(fd, &st) != 0)
    return failed(errno);
  if (S_ISDIR(st.st_mode))
    return failed(EISDIR);
  if (!S_ISREG(st.st_mode))
    return copy_stream(fd, copied);
  const off_t at = name == kStdioName ? ::lseek(fd, 0, SEEK_CUR) : 0;
  const auto base = static_cast<std::uint64_t>(std::max<off_t>(at, 0));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return {std::make_unique<SearchInput>(std::move(owned), fd, base, size > base ? size - base : 0),
          "", false};
}

}  // namespace tarnwell::cli
