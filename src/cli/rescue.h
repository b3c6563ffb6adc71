// The files of a --recover or --check run, one after another: each looked at as it is (already
// plain?), then the keywords carried from earlier files and those the user gave tried on it,
// then searched for when none deciphers it soundly; its result written when the keyword is
// verified or likely (or the user asked for it), through the file job as any transform's; and
// a row of the report for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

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

class Rescue {
 public:
  // `stop` is set once a stop signal is pending; the run looks at it in every phase.
  Rescue(const Options& opts, RescueShape shape, std::vector<Carried> given, Report& report,
         std::atomic<bool>& stop);

  // A file the plan refused: said, and a row of its own.
  void refuse(const Refusal& refusal);

  // Each task in order; a stop signal ends the process from here, after saying what was done.
  void run(const std::vector<FileTask>& tasks);

  // The worst of the files: kExitFileFailed, kExitNotFound, or kExitOk.
  int status() const { return status_; }

 private:
  void one(const FileTask& task);
  recover::Result find(const std::string& name, const SearchInput& input);
  recover::Result try_carried(const std::string& name, const SearchInput& input);
  void settle(const FileTask& task, SearchInput& input, recover::Result& result);
  std::string write(const FileTask& task, SearchInput& input, const recover::Candidate& best);
  void tell_uncertain(const std::string& name, bool written);
  void plain(const FileTask& task, const recover::Unenciphered& plain);
  void unknown(const FileTask& task, const std::string& hint);
  void failed(const FileTask& task, const std::string& name, const std::string& reason);
  void emit(const Row& row);
  void about(const std::string& name, const std::string& text);
  void carry(const recover::Schedule& schedule, const std::string& file);
  void note_where_from(recover::Candidate& candidate) const;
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
