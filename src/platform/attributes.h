// What a file carries besides its bytes and its mode: its extended attributes, a POSIX ACL
// among them, given to the file that replaces it; and its permission bits as they really apply
// to its owning group, which an ACL may grant less than the group bits of its mode say.
#pragma once

#include <sys/stat.h>

#include "platform/sys.h"

namespace tarnwell::platform {

// The permission bits (07777) of the file open as `fd`, whose status is `st`. Under an access
// ACL the group bits of st_mode are the ACL's mask, the most any named user or group may have;
// the owning group's own share is its entry, within the mask, and that is what is given here.
mode_t own_permission_bits(Sys& sys, int fd, const struct stat& st);

// What copy_extended_attributes could not carry over.
struct Carried {
  bool all = true;         // every attribute came over
  bool access_acl = true;  // the access ACL came over, or there was none
};

// Copies every extended attribute of the file open as `from` to the one open as `to` (as cp
// --preserve=all does): user attributes, ACLs, and those a user may not set (security.*,
// trusted.*) as far as this process may. Never fails as a whole: it says what did not come.
Carried copy_extended_attributes(Sys& sys, int from, int to);

}  // namespace tarnwell::platform
