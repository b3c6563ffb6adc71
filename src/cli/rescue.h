// The files of a --recover or --check run: each looked at as it is (already plain?), then the
// keywords carried from earlier files and those the user gave tried on it, then searched for
// when none deciphers it soundly; its result written when the keyword is verified or likely (or
// the user asked for it), through the file job as any transform's; and a row of the report.
//
// The files go in windows: the look and the keywords tried first, which cost a decipher and a
// check, on every processor at once (and the write, when that settles the file); then, in
// order, each file none of them deciphered is tried with the keywords found meanwhile and else
// searched for on every processor, and the rows are written in the order of the plan.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/job.h"
#include "cli/options.h"
#include "cli/plan.h"
#include "cli/report.h"
#include "cli/rescue_report.h"
#include "recover/recover.h"

namespace tarnwell::cli {

class SearchInput;

// A keyword the run tries first on each file: one verified or likely on an earlier file (`file`
// names it), or one the user gave (`file` empty).
struct Carried {
  recover::Schedule schedule;
  std::string file;
};

// What the options make of a run.
struct RescueShape {
  recover::Options search;  // --known, --type, --all, -j
  ReportForm form = ReportForm::kHuman;
  bool check = false;   // --check: look, write nothing
  bool writes = false;  // each file has an output
  bool named = false;   // the human lines start with the file's name
  int report_fd = 1;    // standard error instead when results go to standard output
};

// What was found of one file before its turn in order.
struct Look {
  enum class Kind { kFailed, kStopped, kPlain, kFound, kToSearch };
  Kind kind = Kind::kToSearch;
  std::string reason;                  // kFailed
  recover::Unenciphered plain;         // kPlain
  recover::Result tried;               // the keywords tried first that deciphered it
  std::unique_ptr<SearchInput> input;  // kToSearch, or kFound not yet written
  bool wrote = false;                  // kFound: the job below has run
  JobResult written;
};

class Rescue {
 public:
  // `stop` is set once a stop signal is pending; the run looks at it in every phase.
  Rescue(const Options& opts, RescueShape shape, std::vector<Carried> given, Report& report,
         std::atomic<bool>& stop);
  ~Rescue();

  // A file the plan refused: said, and a row of its own.
  void refuse(const Refusal& refusal);

  // Each task; a stop signal ends the process from here, after saying what was done.
  void run(const std::vector<FileTask>& tasks);

  // The worst of the files: kExitFileFailed, kExitNotFound, or kExitOk.
  int status() const { return status_; }

 private:
  void run_window(const FileTask* tasks, std::size_t count);
  void look(const FileTask& task, const std::vector<Carried>& known, Look& found) const;
  void finish(const FileTask& task, Look& found, const std::vector<Carried>& known);
  recover::Result find(const std::string& name, const SearchInput& input,
                       recover::Result tried) const;
  recover::Result try_first(const std::string& name, const SearchInput& input,
                            const std::vector<Carried>& keywords) const;
  std::vector<Carried> carried_since(const std::vector<Carried>& known) const;
  void settle(const FileTask& task, Look& found, recover::Result& result);
  bool should_write(const recover::Candidate& best) const;
  JobResult write(const FileTask& task, SearchInput& input, const recover::Candidate& best,
                  bool alone) const;
  std::string told(const FileTask& task, const JobResult& result);
  void tell_uncertain(const std::string& name, bool written);
  void plain(const FileTask& task, const recover::Unenciphered& as_it_is);
  void unknown(const FileTask& task, const std::string& hint);
  void failed(const FileTask& task, const std::string& reason);
  void emit(const Row& row);
  void about(const std::string& name, const std::string& text);
  void carry(const recover::Schedule& schedule, const std::string& file);
  void note_where_from(recover::Candidate& candidate, const std::vector<Carried>& keywords) const;
  bool given(const recover::Schedule& schedule) const;
  void worsen(int status);
  [[noreturn]] void stop_run();

  const Options& opts_;
  RescueShape shape_;
  std::vector<Carried> carried_;  // the most recently useful first
  std::vector<recover::Schedule> given_;
  Report& report_;
  std::atomic<bool>& stop_;
  int status_ = 0;
  std::size_t files_ = 0;
  std::size_t done_ = 0;
  bool keyword_shown_ = false;
};

}  // namespace tarnwell::cli
