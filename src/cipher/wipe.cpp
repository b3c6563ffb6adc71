#include <string.h>

#include "cipher/core.h"

namespace tarnwell::cipher {
namespace {

// Every byte of the string's buffer, the terminating one included: the rule of
// platform::SecretString, which the core cannot use, for it depends on nothing.
// explicit_bzero is never optimised away, unlike a memset of memory about to be freed.
void wipe_text(std::string& text) {
  explicit_bzero(text.data(), text.capacity() + 1);
  text.clear();
}

}  // namespace

void wipe(KeySchedule& ks) {
  for (std::string& hex : ks.kwhex)
    wipe_text(hex);
  explicit_bzero(ks.rndtab.data(), ks.rndtab.size());
  explicit_bzero(&ks.tables, sizeof ks.tables);
  ks.kwcode.fill(0);
  ks.loopptr.fill(0);
  ks.rndseed = 0;
}

}  // namespace tarnwell::cipher
