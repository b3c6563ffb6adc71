#include "shell/program.h"

namespace tarnwell::shell {

void start_up(Program& prog, bool colour) {
  prog.con.clear();
  prog.con.key_labels_off();
  // The colours are only chosen here; the first title screen or key read applies them.
  prog.con.colours = colour ? console::Colours{15, 1} : console::Colours{7, 0};
  prog.batch = false;
}

}  // namespace tarnwell::shell
