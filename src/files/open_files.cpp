/*
 * Closes output, then input; an exception escaping here would end the program.
 */
#include "files/files.h"

namespace tarnwell::files {

void OpenFiles::close_all() noexcept {
  output.close_quietly();
  input.close_quietly();
}

}  // namespace tarnwell::files
