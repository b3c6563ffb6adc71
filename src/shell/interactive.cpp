// The interactive road: the title screens, line 1415, and the menu loop. The jumps that do not
// return (to the menu, to the end screen) and the failures the error handler takes all land in
// drive(), the one place where the run decides where to go on.
#include <new>

#include "shell/screens.h"

namespace tarnwell::shell {
namespace {

// Where the run goes on after a jump, a failure or a finished step.
enum class Step {
  kFirstDialog,  // line 1415: the first keyword dialog
  kMenu,         // line 1780
  kQuestion,     // line 1600, after a failure was reported
  kEndScreen,    // line 1890
};

// Steps from `step` until the end screen. A failure the handler does not take propagates, and
// so does a failure while the report is shown (handling in progress): both end the program.
int drive(Program& prog, Step step) {
  // Ended from the error handler's question: the last thing the user asked for failed.
  bool ended_after_failure = false;
  for (;;) {
    try {
      if (step == Step::kFirstDialog) {
        keyword_dialog(prog.con, prog.keywords, prog.ks);
        step = Step::kMenu;
      }
      if (step == Step::kQuestion) {
        step = continue_after_error(prog) ? Step::kMenu : Step::kEndScreen;
        ended_after_failure = step == Step::kEndScreen;
      }
      if (step == Step::kMenu)
        main_menu(prog);
      end_screen(prog);
      return ended_after_failure ? kExitFailure : kExitOk;
    } catch (const console::GotoMainMenu&) {
      step = Step::kMenu;
    } catch (const console::GotoEndScreen&) {
      step = Step::kEndScreen;
    } catch (const platform::RuntimeError& err) {
      if (!handler_takes(prog, err))
        throw;
      report_error(prog, err);
      step = Step::kQuestion;
    } catch (const std::bad_alloc&) {
      const platform::RuntimeError err(7, "out of memory");
      if (!handler_takes(prog, err))
        throw err;
      report_error(prog, err);
      step = Step::kQuestion;
    }
  }
}

}  // namespace

int run_interactive(Program& prog) {
  title_screens(prog);
  prog.con.line(lines::kHandlerArmed);
  prog.handler_armed = true;
  return drive(prog, Step::kFirstDialog);
}

int run_menu(Program& prog) {
  return drive(prog, Step::kMenu);
}

void end_screen(Program& prog) {
  console::Console& con = prog.con;
  con.line(lines::kEndScreen);
  con.clear();
  con.print_blanks(35);
  con.print("END TARNWELL");
  con.end_line();
  prog.files.close_all();
  con.flush();
}

}  // namespace tarnwell::shell
