// Lines 1570 and 1600: the one error handler of the interactive run.
#include "shell/screens.h"

namespace tarnwell::shell {
namespace {

// DOS's memory control errors: the program cannot trust itself to go on after them.
constexpr int kFirstUnhandledError = 241;

}  // namespace

bool handler_takes(const Program& prog, const platform::RuntimeError& err) {
  return prog.handler_armed && err.number() < kFirstUnhandledError;
}

void report_error(Program& prog, const platform::RuntimeError& err) {
  console::Console& con = prog.con;
  // The line of the failure, before the report makes its own line current.
  const int erl = con.current_line();
  con.line(lines::kErrorReport);
  prog.files.close_all();
  // A failure while the keyword is typed unseen leaves the keyword's ink (the background
  // colour) in force; the report must not be drawn invisibly.
  con.set_colours(con.colours.fg, con.colours.bg);
  con.end_line();
  con.print_blanks(25);
  con.print("ERROR ");
  con.print_number(err.number());
  con.print(" AT LINE ");
  con.print_number(erl);
  con.end_line();
}

bool continue_after_error(Program& prog) {
  console::Console& con = prog.con;
  con.line(lines::kContinueOrEnd);
  con.end_line();
  con.print_blanks(25);
  con.print("Want to continue or end program? c/E ");
  con.single_key();
  return con.results.answer == "C";
}

}  // namespace tarnwell::shell
