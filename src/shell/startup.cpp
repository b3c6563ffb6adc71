#include "shell/program.h"

namespace tarnwell::shell {

console::Colours screen_colours(bool colour_display) {
  return colour_display ? console::Colours{15, 1} : console::Colours{7, 0};
}

void start_up(Program& prog, bool colour) {
  prog.con.clear();
  // The colours are only chosen here; the first title screen or key read applies them.
  prog.con.colours = screen_colours(colour);
  prog.batch = false;
}

}  // namespace tarnwell::shell
