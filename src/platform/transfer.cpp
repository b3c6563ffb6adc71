#include "platform/transfer.h"

#include <poll.h>

#include <cerrno>

namespace tarnwell::platform {
namespace {

constexpr int kWaitMs = 50;  // between the tries of an output that takes nothing

// True when a stop is asked for, which `r` then says.
bool stop_asked(const TransferWaits& waits, IoResult& r) {
  r.stopped = waits.stop && waits.stop();
  return r.stopped;
}

// After a call failed with `err`: true to try again, with `r` told when the transfer stops.
bool try_again(int err, int fd, short events, const TransferWaits& waits, IoResult& r) {
  if (err == EINTR)
    return !stop_asked(waits, r);
  if (err == EAGAIN && waits.wait) {
    waits.wait();
    pollfd ready{fd, events, 0};
    ::poll(&ready, 1, kWaitMs);
    return true;
  }
  r.err = err;
  return false;
}

}  // namespace

IoResult read_into(Sys& sys, int fd, std::span<std::uint8_t> buf, std::optional<off_t> at,
                   bool fill, const TransferWaits& waits) {
  IoResult r;
  while (r.bytes < buf.size()) {
    std::uint8_t* into = buf.data() + r.bytes;
    const std::size_t room = buf.size() - r.bytes;
    const ssize_t n = at ? sys.pread(fd, into, room, *at + static_cast<off_t>(r.bytes))
                         : sys.read(fd, into, room);
    if (n < 0) {
      if (try_again(errno, fd, POLLIN, waits, r))
        continue;
      break;
    }
    if (n == 0)
      break;  // the end of the file
    r.bytes += static_cast<std::size_t>(n);
    if (!fill || (r.bytes < buf.size() && stop_asked(waits, r)))
      break;
  }
  return r;
}

IoResult write_from(Sys& sys, int fd, std::span<const std::uint8_t> data, std::optional<off_t> at,
                    const TransferWaits& waits) {
  IoResult r;
  while (r.bytes < data.size()) {
    const std::uint8_t* from = data.data() + r.bytes;
    const std::size_t count = data.size() - r.bytes;
    const ssize_t n = at ? sys.pwrite(fd, from, count, *at + static_cast<off_t>(r.bytes))
                         : sys.write(fd, from, count);
    if (n < 0) {
      if (try_again(errno, fd, POLLOUT, waits, r))
        continue;
      break;
    }
    if (n == 0) {
      r.err = ENOSPC;
      break;
    }
    r.bytes += static_cast<std::size_t>(n);
    // A signal that came while part of it was written ends the call short, not with EINTR:
    // the next call could wait for ever on a reader that takes nothing.
    if (r.bytes < data.size() && stop_asked(waits, r))
      break;
  }
  return r;
}

}  // namespace tarnwell::platform
