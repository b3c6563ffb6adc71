#include <string.h>

#include "cipher/core.h"

namespace tarnwell::cipher {

void wipe(std::string& secret) {
  // explicit_bzero is never optimised away, unlike a memset of memory about to be freed.
  explicit_bzero(secret.data(), secret.capacity());
  secret.clear();
}

void wipe(KeySchedule& ks) {
  for (std::string* hex : {&ks.kwhex1, &ks.kwhex2, &ks.kwhex3, &ks.kwhex4})
    wipe(*hex);
  explicit_bzero(ks.rndtab.data(), ks.rndtab.size());
  explicit_bzero(&ks.tables, sizeof ks.tables);
  ks.kwcode1 = ks.kwcode2 = ks.kwcode3 = ks.kwcode4 = 0;
  ks.loopptr1 = ks.loopptr2 = ks.loopptr3 = ks.rndseed = 0;
}

}  // namespace tarnwell::cipher
