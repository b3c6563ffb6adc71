// The file job (lines 3090-4120): one input file through the cipher engine into one output
// file, from the menu with its screen or from a batch run without one.
//
// The files are read and written in chunks of many 512-byte blocks, but everything the program
// shows or leaves behind is what block-by-block processing gives: one engine call, one timed
// interval and one mark per whole block, the remainder block on its own, and on a failure the
// same blocks on disk, the same marks on the screen and the same numbered line.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "files/files.h"
#include "files/ranged_job.h"

namespace tarnwell::files {
namespace {

using platform::IoResult;
using platform::RuntimeError;

constexpr std::int64_t kBlock = 512;
constexpr std::int64_t kChunkBlocks = 2048;  // 1 MiB read or written at a time
using platform::code::kEsc;
// The input ended before the length it had when it was opened (it shrank while the job ran).
using platform::error::kInputPastEnd;

std::string progress(const FileJob& job) {
  return " (" + std::to_string(job.files.output.position()) + " bytes transformed and written)";
}

[[noreturn]] void fail_reading(const FileJob& job, int err, std::int64_t offset) {
  if (err == 0) {
    throw RuntimeError::about_file(kInputPastEnd, job.filein,
                                   "it ended at byte " + std::to_string(offset) +
                                       ", before the length it had when the job began",
                                   "reading" + progress(job));
  }
  platform::raise_file_errno(err, job.filein, "reading" + progress(job));
}

[[noreturn]] void fail_writing(const FileJob& job, int err) {
  platform::raise_file_errno(err, job.fileout, "writing" + progress(job));
}

// Runs `operation`, adding the job's progress to the detail of a failure.
template <typename F>
void with_progress(const FileJob& job, F&& operation) {
  try {
    operation();
  } catch (const RuntimeError& e) {
    throw e.with_detail(e.detail() + progress(job));
  }
}

// A name prompt and the line editor. False for Esc; otherwise `name` is the typed line in
// upper case, and `typed` the line as typed.
bool ask_name(FileJob& job, const char* prompt, std::string& name, std::string& typed) {
  console::Console& con = job.con;
  con.end_line();
  con.print_blanks(15);
  con.print(prompt);
  con.line_editor();
  if (con.results.edcode == kEsc)
    return false;
  typed = con.results.edline;
  con.upper_case_edline();
  name = con.results.edline;
  return true;
}

// Line 3874: the input opened read-only and measured; 0 for an input that is not there.
std::int64_t open_input(FileJob& job) {
  job.con.line(lines::kFileJobOpenInput);
  platform::Sys& sys = job.files.sys;
  job.files.input = platform::DosFile::open_input(
      sys, platform::resolve_dos_name(sys, job.filein, job.filein_typed), job.filein);
  return job.files.input.is_open() ? job.files.input.length() : 0;
}

void report_missing_input(FileJob& job) {
  console::Console& con = job.con;
  con.end_line();
  con.print_blanks(15);
  con.print(job.filein);
  con.print(" does not exist or has 0 length");
  con.end_line();
  con.end_line();
}

void stop_if_asked(FileJob& job, std::int64_t done);

// Line 3970: the output opened and the stream restarted. From the menu, an output pipe with no
// reader, or whose reader takes nothing, says so on the screen while the program waits, and
// Ctrl+Break ends the wait as it ends any other; so does a stop signal while the job runs.
void open_output(FileJob& job, bool interactive) {
  job.con.line(lines::kFileJobOpenOutput);
  platform::Sys& sys = job.files.sys;
  platform::PipeWait wait;
  if (interactive) {
    wait = [&job] {
      job.con.show_waiting(
          "Waiting for the reader of the output pipe - Ctrl+Break ends the program");
      stop_if_asked(job, job.files.output.position());
    };
  }
  job.files.output = platform::DosFile::open_output(
      sys, platform::resolve_dos_name(sys, job.fileout, job.fileout_typed), job.fileout,
      std::move(wait));
  job.cs.ctrset = 1;
  if (job.timer.timeron)
    zero_counters(job.timer, job.con);
}

// One block through the engine, timed while the timer is on.
void transform_block(FileJob& job, std::span<std::uint8_t> block) {
  timed_call(job.timer, job.con, job.clock, static_cast<std::int64_t>(block.size()),
             [&] { engine_call(job.con, job.ks, job.cs, block, block); });
}

// Whole blocks through the engine. With the timer on, each block is timed on its own; with it
// off, one call for all of them gives the same bytes and leaves the same line current, without
// two million calls per GiB.
void transform_blocks(FileJob& job, std::span<std::uint8_t> blocks) {
  if (!job.timer.timeron) {
    if (!blocks.empty())
      engine_call(job.con, job.ks, job.cs, blocks, blocks);
    return;
  }
  for (std::size_t at = 0; at < blocks.size(); at += kBlock)
    transform_block(job, blocks.subspan(at, kBlock));
}

// Whether the job runs in place. Asked once the output is open; a file that cannot be looked
// at fails the job there already, so here it counts as another file.
bool in_place(const FileJob& job) {
  try {
    return job.files.output.same_file_as(job.files.input);
  } catch (const RuntimeError&) {
    return false;
  }
}

[[noreturn]] void stop_job(FileJob& job, int signo, std::int64_t done, bool same_file) {
  JobStopped stopped{signo, done, done, same_file, job.fileout, job.files.output.path()};
  try {
    stopped.length = job.files.input.length();
  } catch (const RuntimeError&) {
    // Only the report's "of N bytes" is missing then.
  }
  throw stopped;
}

// Between chunks: a stop signal that arrived since the job began ends it here, where the first
// `done` bytes are transformed and written and nothing after them. Every road through the
// blocks calls this after each chunk it has written.
void stop_if_asked(FileJob& job, std::int64_t done) {
  if (const int signo = platform::pending_stop())
    stop_job(job, signo, done, in_place(job));
}

void print_marks(console::Console& con, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i)
    con.print(".");
}

// Line 3980: the whole blocks, a chunk at a time. Each block of a chunk goes through the engine
// on its own, then the chunk is written, then its marks are shown: a failing write shows the
// marks up to the block it failed in, as block-by-block processing would have. A read that
// fails partway still processes and writes the complete blocks before the failure.
void process_whole_blocks(FileJob& job, std::int64_t blocks, bool marks,
                          std::span<std::uint8_t> buffer) {
  console::Console& con = job.con;
  con.line(lines::kFileJobWholeBlocks);
  for (std::int64_t done = 0; done < blocks;) {
    const std::int64_t offset = done * kBlock;
    const std::int64_t wanted = std::min(kChunkBlocks, blocks - done);
    const auto chunk = buffer.first(static_cast<std::size_t>(wanted * kBlock));
    const IoResult got = job.files.input.read_at(offset, chunk);
    const std::int64_t complete = static_cast<std::int64_t>(got.bytes) / kBlock;
    transform_blocks(job, chunk.first(static_cast<std::size_t>(complete * kBlock)));
    const IoResult put =
        job.files.output.write(chunk.first(static_cast<std::size_t>(complete * kBlock)));
    if (put.err != 0) {
      const std::int64_t failed_in = static_cast<std::int64_t>(put.bytes) / kBlock;
      if (marks)
        print_marks(con, std::min(complete, failed_in + 1));
      fail_writing(job, put.err);
    }
    if (marks)
      print_marks(con, complete);
    done += complete;
    // The line in force is 3980 before the first block, else the engine's or the timer's.
    if (complete < wanted) {
      fail_reading(job, got.err, offset + static_cast<std::int64_t>(got.bytes));
    }
    stop_if_asked(job, done * kBlock);
  }
  if (blocks > 0)
    con.end_line();
}

// Line 4092: the remainder block, without a mark.
void process_remainder(FileJob& job, std::int64_t offset, std::span<std::uint8_t> block) {
  job.con.line(lines::kFileJobLastBlock);
  const IoResult got = job.files.input.read_at(offset, block);
  if (got.bytes < block.size()) {
    fail_reading(job, got.err, offset + static_cast<std::int64_t>(got.bytes));
  }
  transform_block(job, block);
  const IoResult put = job.files.output.write(block);
  if (put.err != 0)
    fail_writing(job, put.err);
}

void process_blocks(FileJob& job, std::int64_t filelen, bool marks) {
  const std::int64_t blocks = filelen / kBlock;
  const std::int64_t remainder = filelen % kBlock;
  const platform::PageBuffer buffer(
      static_cast<std::size_t>(std::max(std::min(blocks, kChunkBlocks) * kBlock, remainder)));
  process_whole_blocks(job, blocks, marks, buffer.span());
  if (remainder > 0) {
    process_remainder(job, blocks * kBlock,
                      buffer.span().first(static_cast<std::size_t>(remainder)));
  }
}

// Line 4100. An output longer than the input is cut to the input's length now that every
// block is written, never earlier; and never when the output is the input itself: what stands
// beyond the job's length there was added to the input while the job ran, and stays. A failing
// cut or close is an error: the output may not hold what it should.
JobEnd close_files(FileJob& job, std::int64_t filelen) {
  job.con.line(lines::kFileJobClosed);
  JobEnd end{filelen, filelen, in_place(job)};
  with_progress(job, [&] {
    end.input_now = job.files.input.length();
    if (!end.in_place)
      job.files.output.cut_to(filelen);
  });
  std::optional<RuntimeError> failure;
  for (platform::DosFile* file : {&job.files.output, &job.files.input}) {
    try {
      file->close();
    } catch (const RuntimeError& e) {
      if (!failure)
        failure = e;
    }
  }
  if (failure)
    throw failure->with_detail(failure->detail() + progress(job));
  return end;
}

// Lines 3980-4100 with the stop signals noted: the blocks (a large batch job in ranges on
// several threads, into reserved space), then both files closed. A signal during the last
// chunk or the closing finds the job complete, and still ends the program.
JobEnd run_job(FileJob& job, std::int64_t filelen, bool batch) {
  platform::StopOnSignals stop;
  std::optional<OutputReservation> space;
  if (batch)
    space.emplace(job.files.output, filelen);
  if (space && detail::goes_in_ranges(job, filelen, *space))
    stop_if_asked(job, detail::process_ranges(job, filelen));
  else
    process_blocks(job, filelen, /*marks=*/!batch);
  const JobEnd end = close_files(job, filelen);
  if (space)
    space->keep();
  if (const int signo = platform::pending_stop())
    throw JobStopped{signo, filelen, filelen, end.in_place, job.fileout, job.files.output.path()};
  return end;
}

// Line 4120: the footer, then the main menu.
[[noreturn]] void footer(FileJob& job) {
  console::Console& con = job.con;
  con.line(lines::kFileJobReturnPrompt);
  if (job.timer.timeron)
    zero_counters(job.timer, con);
  con.end_line();
  con.print_blanks(30);
  con.print("Press Esc to return to MENU ");
  con.single_key();
  throw console::GotoMainMenu{};
}

}  // namespace

void process_files(FileJob& job) {
  console::Console& con = job.con;
  con.line(lines::kFileJob);
  con.clear();
  job.files.close_all();  // an earlier job may have left its input open
  con.print_blanks(33);
  con.print("PROCESS FILES");
  con.end_line();

  std::int64_t filelen = 0;
  for (;;) {
    con.line(lines::kFileJobInputName);
    if (!ask_name(job, "Enter Input  dr:filename.ext ", job.filein, job.filein_typed))
      footer(job);
    filelen = open_input(job);
    if (filelen > 0)
      break;
    report_missing_input(job);
    job.files.close_all();
    con.single_key();
  }

  con.line(lines::kFileJobOutputName);
  if (!ask_name(job, "Enter Output dr:filename.ext ", job.fileout, job.fileout_typed))
    footer(job);
  open_output(job, /*interactive=*/true);
  con.end_line();
  console::Mask processing("                         Processing ##,###,###,### bytes");
  con.print_masked(processing, static_cast<double>(filelen));
  con.end_line();

  run_job(job, filelen, /*batch=*/false);
  con.end_line();
  con.end_line();
  if (job.timer.timeron)
    show_statistics(job.timer, con);
  footer(job);
}

JobEnd process_files_batch(FileJob& job) {
  const std::int64_t filelen = open_input(job);
  if (filelen == 0) {
    report_missing_input(job);
    throw console::GotoParamError{};
  }
  job.con.line(lines::kFileJobOutputName);
  open_output(job, /*interactive=*/false);
  return run_job(job, filelen, /*batch=*/true);
}

}  // namespace tarnwell::files
