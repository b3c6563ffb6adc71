/*
 * Reserves space only from 1 MiB up; a shorter length gives false without a system call.
 */
#include "files/files.h"

namespace tarnwell::files {

bool reserve_output(int fd, std::int64_t length) {
  return length >= kReservedFrom && platform::reserve_space(platform::system_calls(), fd, length);
}

OutputReservation::OutputReservation(platform::DosFile& output, std::int64_t length)
    : output_(output), made_(length >= kReservedFrom && output.reserve(length)) {}

OutputReservation::~OutputReservation() {
  // A job that fails after its output closed releases nothing here.
  if (made_ && !kept_ && output_.is_open())
    output_.release_reserved();
}

}  // namespace tarnwell::files
