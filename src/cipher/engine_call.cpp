#include "cipher/cipher.h"
#include "console/console.h"

namespace tarnwell::cipher {

void engine_call(console::Console& con, const KeySchedule& ks, CipherState& cs,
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
  transform(ks, cs, in, out);
  // The last numbered line reached stays current after the call: the pointer advance of the
  // last byte, or the loop's head for an empty chunk.
  con.line(in.empty() ? lines::kEngineByteLoop : lines::kEnginePointerAdvance);
}

}  // namespace tarnwell::cipher
