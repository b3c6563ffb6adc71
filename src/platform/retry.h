// The one loop around a system call that a signal may interrupt.
#pragma once

#include <cerrno>

namespace tarnwell::platform {

// Calls `call` again for as long as it fails (-1) with EINTR: a signal that arrived while the
// call waited is no failure of the call. Returns the last result, with errno as it left it.
// A caller that must notice a stop request while it waits checks for EINTR itself instead.
template <typename Call>
auto retry_on_eintr(Call&& call) {
  auto result = call();
  while (result == -1 && errno == EINTR)
    result = call();
  return result;
}

}  // namespace tarnwell::platform
