#include "shell/batch.h"

#include <string>

#include "platform/messages.h"
#include "shell/report.h"

namespace tarnwell::shell {
namespace {

void show_parameters(Program& prog) {
  console::Console& con = prog.con;
  con.end_line();
  // Seven items, each with the usual fit rule; the keyword only as asterisks.
  con.print("    Keyword=>");
  con.print(std::string(prog.keywords.keyword.size(), '*'));
  con.print("<  FileIn=>");
  con.print(keyword_hidden(prog.filein));
  con.print("<  FileOut=>");
  con.print(keyword_hidden(prog.fileout));
  con.print("<");
  con.end_line();
  con.end_line();
  con.print_blanks(29);
  con.print("Error in Command Line Parameters");
  con.end_line();
  con.end_line();
  con.print_blanks(25);
  con.print("Want to continue or end program? c/E ");
}

// Answer C: the run goes on at the main menu, interactively, on the full-screen terminal.
int continue_interactively(Program& prog, const TerminalOpener& open_terminal) {
  prog.batch = false;
  platform::Device* terminal = open_terminal();
  if (terminal == nullptr) {
    end_screen(prog);
    return kExitFailure;
  }
  return run_menu(prog);
}

}  // namespace

int param_error_report(Program& prog, const TerminalOpener& open_terminal) {
  prog.con.line(lines::kParamErrorReport);
  show_parameters(prog);
  try {
    prog.con.single_key();
  } catch (const platform::InputClosed&) {
    // End of input counts as any answer but C: a blank stands where the key would show.
    prog.con.print(" ");
    prog.con.end_line();
    prog.con.end_line();
    end_screen(prog);
    return kExitParamError;
  }
  if (prog.con.results.answer == "C")
    return continue_interactively(prog, open_terminal);
  end_screen(prog);
  return kExitParamError;
}

int run_batch(Program& prog, const ParsedTail& tail, const TerminalOpener& open_terminal) {
  try {
    if (tail.kind != TailKind::kBatch)
      throw console::GotoParamError{};
    prog.keywords.keyword = tail.keyword;
    prog.filein = tail.filein;
    prog.fileout = tail.fileout;
    prog.timer.timeron = false;
    prog.batch = true;
    build_schedule(prog.con, prog.keywords, prog.ks, /*batch=*/true);
    files::FileJob job{prog.con,   prog.clock, prog.ks,     prog.cs,
                       prog.timer, prog.files, prog.filein, prog.fileout};
    job.filein_typed = tail.filein_typed;
    job.fileout_typed = tail.fileout_typed;
    const files::JobEnd end = files::process_files_batch(job);
    if (const std::string note = grown_input_note(end, prog.filein, prog.fileout); !note.empty())
      platform::write_stderr_line(note);
    return kExitOk;
  } catch (const console::GotoParamError&) {
    return param_error_report(prog, open_terminal);
  }
}

}  // namespace tarnwell::shell
