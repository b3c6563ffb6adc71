// TARNWELL's entry: reads the command tail, picks the device (the full-screen terminal, or plain
// text for a batch run), builds the program's state and hands it to the shell.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/cli.h"
#include "console/console.h"
#include "platform/plain_device.h"
#include "platform/platform.h"
#include "platform/system_clock.h"
#include "platform/terminal.h"
#include "shell/shell.h"

namespace {

using namespace tarnwell;

// How one run ended: its exit status, the failure to report once the terminal is back, and
// the signal that stopped a file job (the program then ends by it, after the report).
struct Outcome {
  int status = shell::kExitOk;
  std::optional<std::string> report;
  int signo = 0;
};

// Runs one road of the shell and turns whatever ends it into an outcome.
template <typename Road>
Outcome run_road(shell::Program& prog, Road road) {
  Outcome outcome;
  try {
    outcome.status = road();
  } catch (const platform::RuntimeError& error) {
    outcome.status = shell::kExitFailure;
    outcome.report = shell::unhandled_report(error, prog.con.current_line());
  } catch (const files::JobStopped& stopped) {
    outcome.signo = stopped.signo;
    outcome.status = 128 + stopped.signo;
    outcome.report = shell::stopped_report(stopped);
  } catch (const console::EndProgram& end) {
    outcome.status = end.status;
  } catch (const platform::InputClosed&) {
    outcome.status = shell::kExitFailure;
    outcome.report = platform::message("the keyboard input ended");
  }
  prog.files.close_all();
  return outcome;
}

// Reports, and ends: with the status, or by the signal that stopped a job.
int finish(const Outcome& outcome) {
  if (outcome.report)
    platform::write_stderr_line(*outcome.report);
  if (outcome.signo != 0) {
    std::fflush(nullptr);
    platform::end_by_signal(outcome.signo);
  }
  return outcome.status;
}

// The full-screen terminal; nothing, and in `why` the line that says why, where there is none.
std::unique_ptr<platform::Terminal> open_terminal(std::string& why) {
  if (!platform::stdio_is_terminal()) {
    why = platform::message("the interactive program needs a terminal (standard input and output)");
    return nullptr;
  }
  try {
    return std::make_unique<platform::Terminal>();
  } catch (const platform::TerminalError& error) {
    why = platform::message(error.what());
    return nullptr;
  }
}

// Where the batch road's screen text goes: standard output, unless the job's output is that
// same file, pipe or terminal, for the text must never go into the data; then standard error,
// unless that is the output too; then nowhere.
std::FILE* screen_text_stream(const shell::ParsedTail& tail) {
  if (tail.kind != shell::TailKind::kBatch)
    return stdout;
  std::string output;
  try {
    output = platform::resolve_dos_name(platform::system_calls(), tail.fileout, tail.fileout_typed);
  } catch (const platform::RuntimeError&) {
    return stdout;  // the job reports the name
  }
  if (!platform::same_file(STDOUT_FILENO, output))
    return stdout;
  if (!platform::same_file(STDERR_FILENO, output))
    return stderr;
  static std::FILE* const nowhere = std::fopen("/dev/null", "w");
  return nowhere != nullptr ? nowhere : stderr;
}

Outcome run_batch(platform::Clock& clock, const shell::ParsedTail& tail) {
  platform::PlainDevice plain(STDIN_FILENO, screen_text_stream(tail));
  shell::DeviceSwitch device(plain);
  console::Console con(device);
  con.screen().set_text_sink(device.text_sink());
  shell::Program prog{con, clock};
  shell::start_up(prog, /*colour=*/false);

  std::unique_ptr<platform::Terminal> terminal;
  // Line 1000 answered with C: the run goes on at the menu, on the full-screen terminal.
  const shell::TerminalOpener to_terminal = [&]() -> platform::Device* {
    std::string why;
    terminal = open_terminal(why);
    if (!terminal) {
      platform::write_stderr_line(why);
      return nullptr;
    }
    plain.finish();
    con.screen().set_text_sink(nullptr);
    // Nothing on the batch road applied the colours; the menu is the first screen that does.
    con.colours = shell::screen_colours(terminal->colour_display());
    device.switch_to(*terminal);
    return terminal.get();
  };

  Outcome outcome = run_road(prog, [&] { return shell::run_batch(prog, tail, to_terminal); });
  if (terminal) {
    con.flush();
    terminal->leave(con.screen().grid());
  } else {
    plain.finish();
  }
  return outcome;
}

Outcome run_interactive(platform::Clock& clock) {
  std::string why;
  std::unique_ptr<platform::Terminal> terminal = open_terminal(why);
  if (!terminal)
    return Outcome{shell::kExitFailure, why};
  console::Console con(*terminal);
  shell::Program prog{con, clock};
  shell::start_up(prog, terminal->colour_display());
  Outcome outcome = run_road(prog, [&] { return shell::run_interactive(prog); });
  con.flush();
  terminal->leave(con.screen().grid());
  terminal.reset();
  return outcome;
}

// The DOS road: the command tail decides between the batch run and the interactive program.
// The tail and its keyword are gone (they wipe themselves) before the outcome is reported,
// which may end the process by a signal.
Outcome run_tail(platform::SecretString tail_text) {
  const shell::ParsedTail tail = shell::parse_command_tail(tail_text);
  tail_text.wipe();
  platform::SystemClock clock;
  return tail.kind == shell::TailKind::kInteractive ? run_interactive(clock)
                                                    : run_batch(clock, tail);
}

}  // namespace

int main(int argc, char** argv) {
  platform::note_signals_ignored_at_start();
  // Before anything opens a file: a closed standard descriptor would make that file the screen.
  if (!platform::open_missing_standard_descriptors())
    return shell::kExitFailure;
  // No core dump may carry the keyword. A file-size limit is error 61, and an output pipe
  // whose reader went away an error too, both reported rather than a killed process.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  // Which road the arguments take, and the DOS road's tail, are settled before the keyword
  // leaves them; from then on no argument holds a keyword, whatever road is taken.
  const bool for_scripts = cli::is_script_command_line(argc, argv);
  const bool dos_switches = cli::holds_dos_switch(argc, argv);
  platform::SecretString tail =
      for_scripts ? platform::SecretString() : shell::command_tail(argc, argv);
  shell::scrub_keyword(argc, argv);

  if (for_scripts)
    return cli::run(
        argc, argv,
        {cli::usage_text() + "\n" + shell::usage_text(), shell::version_text(), dos_switches});
  return finish(run_tail(std::move(tail)));
}
