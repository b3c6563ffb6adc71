// Line 1970: the engine as the program calls it, with the guard on its restart flag.
#include "files/files.h"

namespace tarnwell::files {

void engine_call(console::Console& con, const cipher::KeySchedule& ks, cipher::CipherState& cs,
                 std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  con.line(lines::kEngine);
  if (cs.ctrset != 0 && cs.ctrset != 1) {
    con.print("CTRSET% NOT 0 OR 1");
    con.end_line();
    con.press_any_key();
    throw console::GotoMainMenu{};
  }
  if (cs.ctrset == 1)
    con.line(lines::kEngineRestart);
  cipher::transform(ks, cs, in, out);
  // The last numbered line reached stays current after the call: the pointer advance of the
  // last byte, or the loop's head for an empty chunk.
  con.line(in.empty() ? lines::kEngineByteLoop : lines::kEnginePointerAdvance);
}

}  // namespace tarnwell::files
