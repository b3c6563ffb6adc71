#include <string.h>

#include "cipher/core.h"

namespace tarnwell::cipher {

void wipe(std::string& secret) {
  // explicit_bzero is never optimised away, unlike a memset of memory about to be freed.
  explicit_bzero(secret.data(), secret.capacity());
  secret.clear();
}

void wipe(KeySchedule& ks) {
  for (std::string& hex : ks.kwhex)
    wipe(hex);
  explicit_bzero(ks.rndtab.data(), ks.rndtab.size());
  explicit_bzero(&ks.tables, sizeof ks.tables);
  ks.kwcode.fill(0);
  ks.loopptr.fill(0);
  ks.rndseed = 0;
}

}  // namespace tarnwell::cipher
