// The file job (lines 3090-4120): one input file through the cipher engine into one output
// file, from the menu with its screen or from a batch run without one.
//
// The bytes go through the file job of job/job.h, in chunks of many 512-byte blocks, but
// everything the program shows or leaves behind is what block-by-block processing gives: one
// engine call, one timed interval and one mark per whole block, the remainder block on its own,
// and on a failure the same blocks on disk, the same marks on the screen and the same numbered
// line. This file turns the job's result into those marks, lines and error numbers.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "files/files.h"
#include "job/job.h"
#include "platform/attributes.h"

namespace tarnwell::files {
namespace {

using platform::IoResult;
using platform::RuntimeError;

constexpr std::int64_t kBlock = 512;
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

// A new output takes the input's own permission bits (less the umask): the deciphered text of
// a file only its owner could read is not left for everyone to read.
mode_t new_output_mode(FileJob& job) {
  struct stat st {};
  const platform::DosFile& input = job.files.input;
  if (!input.is_open() || job.files.sys.fstat(input.descriptor(), &st) != 0 || !S_ISREG(st.st_mode))
    return platform::DosFile::kNewFileMode;
  return platform::own_permission_bits(job.files.sys, input.descriptor(), st) & 0777;
}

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
  const std::string path = platform::resolve_dos_name(sys, job.fileout, job.fileout_typed);
  // In place the output's write lock takes the place of the input's read lock, which would
  // otherwise stand in the job's own way.
  if (job.files.input.is_open() && platform::same_file(job.files.input.descriptor(), path))
    job.files.input.unlock();
  job.files.output =
      platform::DosFile::open_output(sys, path, job.fileout, std::move(wait), new_output_mode(job));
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

// The screen of the blocks as block-by-block processing draws it, and the engine calls behind
// it: each whole block through the engine (timed on its own while the timer is on) and marked
// once it is written, a new line after the last whole block, and the remainder block at line
// 4092 without a mark.
class BlockScreen {
 public:
  BlockScreen(FileJob& job, std::int64_t filelen, bool marks)
      : job_(job), whole_(filelen / kBlock * kBlock), marks_(marks) {}

  void transform(std::span<std::uint8_t> chunk, std::uint64_t offset) {
    if (static_cast<std::int64_t>(offset) >= whole_) {
      enter_remainder();
      transform_block(job_, chunk);
    } else {
      transform_blocks(job_, chunk);
    }
    last_chunk_ = static_cast<std::int64_t>(chunk.size());
  }

  void written(std::uint64_t bytes) {
    written_ += static_cast<std::int64_t>(bytes);
    if (written_ <= whole_)
      mark(static_cast<std::int64_t>(bytes) / kBlock);
  }

  // After a failure: the marks up to the block a write failed in, or the line of a remainder
  // block whose read failed.
  void failed(const job::Result& result) {
    if (result.side == job::Side::kOutput) {
      const auto failed_in = (static_cast<std::int64_t>(result.complete) - written_) / kBlock;
      if (written_ < whole_)
        mark(std::min(last_chunk_ / kBlock, failed_in + 1));
    } else if (static_cast<std::int64_t>(result.reached) >= whole_) {
      enter_remainder();
    }
  }

  // The job ran to its end: the line after the whole blocks, if the remainder did not end it.
  void done() { end_whole_blocks(); }

 private:
  void mark(std::int64_t count) {
    if (marks_)
      print_marks(job_.con, count);
  }
  void end_whole_blocks() {
    if (whole_ > 0 && !line_ended_)
      job_.con.end_line();
    line_ended_ = true;
  }
  void enter_remainder() {
    end_whole_blocks();
    job_.con.line(lines::kFileJobLastBlock);
  }

  FileJob& job_;
  const std::int64_t whole_;  // the bytes in whole blocks
  const bool marks_;
  std::int64_t written_ = 0;
  std::int64_t last_chunk_ = 0;  // the bytes of the chunk transformed last
  bool line_ended_ = false;
};

// The job's ends: the input read at its offsets, the output written in sequence (in ranges,
// at its offsets).
job::End input_end(const FileJob& job) {
  const platform::DosFile& in = job.files.input;
  job::End end(in.descriptor(), /*positioned=*/true);
  end.refused = in.refusal_of_reads();
  return end;
}

job::End output_end(const FileJob& job) {
  const platform::DosFile& out = job.files.output;
  job::End end(out.descriptor(), /*positioned=*/false, out.position());
  end.refused = out.refusal_of_writes();
  end.wait = out.pipe_wait();
  return end;
}

// The failure of a job as the error it raises. A job in ranges leaves the output cut to the
// part complete from its start, and says so.
[[noreturn]] void raise_failure(FileJob& job, const job::Result& result) {
  if (result.in_ranges) {
    const std::string outcome = " (" + std::to_string(result.complete) +
                                " bytes transformed and written; the output is incomplete and the "
                                "input untouched: run the job again)";
    if (result.side == job::Side::kOutput)
      platform::raise_file_errno(result.err, job.fileout, "writing" + outcome);
    if (result.err == 0) {
      throw RuntimeError::about_file(kInputPastEnd, job.filein,
                                     "it ended at byte " + std::to_string(result.reached) +
                                         ", before the length it had when the job began",
                                     "reading" + outcome);
    }
    platform::raise_file_errno(result.err, job.filein, "reading" + outcome);
  }
  if (result.side == job::Side::kOutput)
    fail_writing(job, result.err);
  fail_reading(job, result.err, static_cast<std::int64_t>(result.reached));
}

// The numbered line a job in ranges leaves, the one the job in order shows for the same end: a
// read that fails in the remainder block is the last block's line, one before any whole block
// was read the whole blocks' line, and anything later comes after an engine call.
int line_after_ranges(const job::Result& result, std::int64_t filelen) {
  const auto reached = static_cast<std::int64_t>(result.reached);
  if (result.ending != job::Ending::kFailed)
    return result.complete > 0 ? lines::kEnginePointerAdvance : lines::kFileJobWholeBlocks;
  if (result.side == job::Side::kOutput)
    return lines::kEnginePointerAdvance;
  if (reached >= filelen / kBlock * kBlock)
    return lines::kFileJobLastBlock;
  return reached < kBlock ? lines::kFileJobWholeBlocks : lines::kEnginePointerAdvance;
}

// A job in ranges left the engine's state as the job in order would have.
void after_ranges(FileJob& job, const job::Result& result, std::int64_t filelen) {
  job.con.line(line_after_ranges(result, filelen));
  job.cs = cipher::state_at(job.ks, result.complete);
  // The screen as after the job in order: a new line once whole blocks were processed.
  if (result.ending == job::Ending::kDone && filelen >= kBlock)
    job.con.end_line();
}

// Lines 3980-4092: every block of the input through the engine into the output. A large batch
// job may go in ranges on several threads, into reserved space (job::RangeSplit).
void process_blocks(FileJob& job, std::int64_t filelen, bool batch) {
  job.con.line(lines::kFileJobWholeBlocks);
  BlockScreen screen(job, filelen, /*marks=*/!batch);
  job::Spec spec{job.files.sys, job.ks, input_end(job), output_end(job)};
  spec.length = {static_cast<std::uint64_t>(filelen), /*exact=*/true};
  spec.granule = kBlock;
  // Standard output is written where the shell left it, never at offsets.
  const bool in_sequence = job.files.output.is_standard_output();
  spec.reserve = batch && !in_sequence;
  spec.split =
      batch && !job.timer.timeron && !in_sequence ? job.split : job::RangeSplit{.ranges = 1};
  spec.stop = [] { return platform::pending_stop() != 0; };
  spec.progress = [&](std::uint64_t bytes) { screen.written(bytes); };
  spec.transform = [&](std::span<std::uint8_t> chunk, std::uint64_t offset) {
    screen.transform(chunk, offset);
  };
  const job::Result result = job::run(spec);
  job.files.output.advance(static_cast<std::int64_t>(result.complete));
  if (result.in_ranges)
    after_ranges(job, result, filelen);
  switch (result.ending) {
    case job::Ending::kDone:
      if (!result.in_ranges)
        screen.done();
      return;
    case job::Ending::kStopped:
      stop_job(job, platform::pending_stop(), static_cast<std::int64_t>(result.complete),
               in_place(job));
    case job::Ending::kFailed:
      if (!result.in_ranges)
        screen.failed(result);
      raise_failure(job, result);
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

// Lines 3980-4100 with the stop signals noted: the blocks, then both files closed. A signal during
// the last chunk or the closing finds the job complete, and still ends the program.
JobEnd run_job(FileJob& job, std::int64_t filelen, bool batch) {
  platform::StopOnSignals stop;
  process_blocks(job, filelen, batch);
  const JobEnd end = close_files(job, filelen);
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
