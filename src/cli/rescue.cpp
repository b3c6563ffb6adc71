#include "cli/rescue.h"

#include <algorithm>
#include <optional>

#include "cli/cli.h"
#include "cli/dos_text.h"
#include "cli/job.h"
#include "cli/search_input.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/stop_signals.h"

namespace tarnwell::cli {
namespace {

using recover::Candidate;
using recover::Grade;

constexpr const char* kStdinName = "stdin";

// A file's name in messages: standard input as "stdin".
std::string shown(const std::string& input) {
  return input == kStdioName ? kStdinName : input;
}

// The output's name as the report gives it.
std::string output_of(const FileTask& task) {
  switch (task.to) {
    case Destination::kStdout:
      return kStdioName;
    case Destination::kFile:
      return task.output;
    case Destination::kInPlace:
      break;
  }
  return task.input;
}

bool sure(const Candidate& c) {
  return c.grade != Grade::kUncertain;
}

// Verified first, then likely, then uncertain.
int rank(const Candidate& c) {
  switch (c.grade) {
    case Grade::kVerified:
      return 0;
    case Grade::kLikely:
      return 1;
    case Grade::kUncertain:
      break;
  }
  return 2;
}

Row row_of(const FileTask& task, const Candidate& c) {
  return Row{task.input,
             FileState::kEnciphered,
             c.keyword,
             std::string(recover::grade_name(c.grade)),
             c.type ? std::string(recover::type_name(*c.type)) : std::string(),
             c.evidence,
             ""};
}

// Whether the file deciphered with `ks` is UTF-8 throughout, read a chunk at a time.
bool deciphers_to_utf8(const SearchInput& input, const cipher::KeySchedule& ks) {
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::vector<std::uint8_t> chunk;
  Utf8Check check;
  for (std::uint64_t at = 0; at < input.size(); at += kChunk) {
    chunk.resize(static_cast<std::size_t>(std::min(kChunk, input.size() - at)));
    input.read(at, chunk);
    cipher::transform_at(ks, at, chunk, chunk);
    check.feed(chunk);
  }
  return check.valid();
}

}  // namespace

Rescue::Rescue(const Options& opts, RescueShape shape, std::vector<Carried> given, Report& report,
               std::atomic<bool>& stop)
    : opts_(opts),
      shape_(std::move(shape)),
      carried_(std::move(given)),
      report_(report),
      stop_(stop) {
  for (const Carried& c : carried_)
    given_.push_back(c.schedule);
}

void Rescue::refuse(const Refusal& refusal) {
  report_.failure(refusal.name, refusal.reason);
  worsen(kExitFileFailed);
  emit(Row{refusal.name, FileState::kUnknown, "", "", "", "refused: " + refusal.reason, ""});
}

void Rescue::run(const std::vector<FileTask>& tasks) {
  files_ = tasks.size();
  for (const FileTask& task : tasks) {
    if (stop_.load() || platform::pending_stop() != 0)
      stop_run();
    one(task);
    ++done_;
  }
  report_.end_progress();
  if (keyword_shown_ && shape_.form == ReportForm::kHuman && !opts_.quiet)
    report_.says(
        "keywords equivalent to the one shown decipher identically (the cipher has fewer "
        "schedules than keywords): the keyword once used may look different");
}

void Rescue::one(const FileTask& task) {
  const std::string name = shown(task.input);
  report_.show_share("checking " + name, 0);
  OpenedInput opened = open_search_input(task.input, [&](std::uint64_t bytes) {
    report_.show_share("reading " + name,
                       static_cast<double>(bytes) / static_cast<double>(kStreamLimit));
  });
  if (opened.stopped)
    stop_run();
  if (!opened.input)
    return failed(task, name, opened.reason);
  SearchInput& input = *opened.input;
  const auto bytes = input.whole();
  if (!bytes)
    return failed(task, name, platform::system_reason(input.failure()));
  if (const auto as_it_is = recover::already_plain(*bytes))
    return plain(task, *as_it_is);
  recover::Result result = find(name, input);
  if (result.cancelled || stop_.load())
    stop_run();
  if (input.failure() != 0)
    return failed(task, name, platform::system_reason(input.failure()));
  if (result.candidates.empty())
    return unknown(task, result.hint);
  settle(task, input, result);
}

// The keywords carried and given, alone; then, unless one of them deciphers the file soundly,
// the search. The two lists are merged best grade first; within a grade a keyword tried first
// comes before the search's own, since it has the evidence of another file or of the user.
recover::Result Rescue::find(const std::string& name, const SearchInput& input) {
  recover::Result tried = try_carried(name, input);
  if (tried.cancelled ||
      (!tried.candidates.empty() && sure(tried.candidates.front()) && !shape_.search.all))
    return tried;
  recover::Options search = shape_.search;
  search.cancel = &stop_;
  search.progress = [&](double share) {
    if (platform::pending_stop() != 0)
      stop_ = true;
    report_.show_share("searching " + name, share);
  };
  recover::Result result = recover::recover(input, search);
  std::vector<Candidate> merged = std::move(tried.candidates);
  for (Candidate& c : result.candidates) {
    const auto at = std::find_if(merged.begin(), merged.end(),
                                 [&](const Candidate& m) { return m.schedule == c.schedule; });
    if (at == merged.end())
      merged.push_back(std::move(c));
    else if (rank(c) < rank(*at))
      *at = std::move(c);
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
  result.candidates = std::move(merged);
  return result;
}

recover::Result Rescue::try_carried(const std::string& name, const SearchInput& input) {
  if (carried_.empty())
    return {};
  recover::Options search = shape_.search;
  search.cancel = &stop_;
  search.first_only = true;
  for (const Carried& c : carried_)
    search.first.push_back(c.schedule);
  report_.show_share("checking " + name, 0.5);
  recover::Result tried = recover::recover(input, search);
  for (Candidate& c : tried.candidates)
    note_where_from(c);
  return tried;
}

// The candidates found: the best written when it is sure (or asked for), each one a row.
void Rescue::settle(const FileTask& task, SearchInput& input, recover::Result& result) {
  const Candidate& best = result.candidates.front();
  if (sure(best))
    carry(best.schedule, task.input);
  if (!sure(best))
    worsen(kExitNotFound);
  std::string written;
  if (shape_.writes && (sure(best) || opts_.all || given(best.schedule)))
    written = write(task, input, best);
  for (std::size_t i = 0; i < result.candidates.size(); ++i) {
    Row row = row_of(task, result.candidates[i]);
    if (i == 0)
      row.written = written;
    emit(row);
  }
  keyword_shown_ = true;
  if (!sure(best))
    tell_uncertain(shown(task.input), !written.empty());
}

// The file deciphered with `best` into the task's output; the output's name, or empty when the
// job failed (and was reported).
std::string Rescue::write(const FileTask& task, SearchInput& input, const Candidate& best) {
  cipher::KeySchedule ks = cipher::schedule_for(best.keyword);
  JobSettings settings{ks, 0, false, opts_.force, new_file_mode()};
  std::optional<DosText> dos;
  if (opts_.dos_text && best.type == recover::FileType::kText) {
    dos.emplace(deciphers_to_utf8(input, ks));
    settings.convert = &*dos;
  }
  FileTask job = task;
  job.input_fd = input.rewound_fd();
  report_.start_progress(input.size(), true, "deciphering " + shown(task.input));
  const JobResult result = run_task(job, settings, report_);
  report_.end_progress();
  cipher::wipe(ks);
  switch (result.end) {
    case JobEnd::kStopped:
      stop_run();
    case JobEnd::kFailed:
      report_.failure(result.name, result.reason);
      worsen(kExitFileFailed);
      return "";
    case JobEnd::kDone:
      break;
  }
  report_.note(shown(task.input) + " -> " + output_of(task) + ": " + byte_size(result.bytes));
  return output_of(task);
}

void Rescue::tell_uncertain(const std::string& name, bool written) {
  if (written)
    return about(name, "its keyword is uncertain: look at the output before trusting it");
  if (shape_.writes)
    return about(name,
                 "its keyword is uncertain, so nothing was written: the candidates are listed "
                 "best first; --all writes the best, --try KEYWORD the one you choose");
  about(name, "its keyword is uncertain: the candidates are listed best first");
}

void Rescue::plain(const FileTask& task, const recover::Unenciphered& plain) {
  Row row{task.input,
          FileState::kPlain,
          "",
          "",
          plain.type ? std::string(recover::type_name(*plain.type)) : std::string(),
          plain.evidence,
          ""};
  emit(row);
  if (shape_.check)
    return;
  if (shape_.writes)
    return about(shown(task.input), "already plain (" + plain.evidence + "): left as it is");
  worsen(kExitNotFound);
  if (shape_.form == ReportForm::kHuman)
    report_.failure(shown(task.input), "no keyword found; " + plain.evidence +
                                           ", so it may never have been enciphered");
}

void Rescue::unknown(const FileTask& task, const std::string& hint) {
  const std::string why = hint.empty() ? "no keyword found" : "no keyword found; " + hint;
  emit(Row{task.input, FileState::kUnknown, "", "", "", why, ""});
  worsen(kExitNotFound);
  if (shape_.form == ReportForm::kHuman && !shape_.check)
    report_.failure(shown(task.input), why);
}

void Rescue::failed(const FileTask& task, const std::string& name, const std::string& reason) {
  report_.failure(name, reason);
  worsen(kExitFileFailed);
  emit(Row{task.input, FileState::kUnknown, "", "", "", "it cannot be read: " + reason, ""});
}

// A row in the run's form: the human form of --recover shows only keywords (what else there is
// to say goes to standard error), that of --check every file.
void Rescue::emit(const Row& row) {
  std::string line;
  switch (shape_.form) {
    case ReportForm::kTsv:
      line = tsv_line(row);
      break;
    case ReportForm::kJson:
      line = json_line(row);
      break;
    case ReportForm::kHuman:
      if (shape_.check)
        line = check_line(row);
      else if (row.state == FileState::kEnciphered)
        line = keyword_line(row, shape_.named);
      break;
  }
  if (line.empty())
    return;
  report_.end_progress();
  platform::write_whole(shape_.report_fd, line + "\n");
}

// What a person reading the human form is told on standard error.
void Rescue::about(const std::string& name, const std::string& text) {
  if (shape_.form == ReportForm::kHuman && !opts_.quiet)
    report_.failure(name, text);
}

void Rescue::carry(const recover::Schedule& schedule, const std::string& file) {
  const auto at = std::find_if(carried_.begin(), carried_.end(),
                               [&](const Carried& c) { return c.schedule == schedule; });
  if (at == carried_.end())
    carried_.insert(carried_.begin(), Carried{schedule, file});
  else
    std::rotate(carried_.begin(), at, at + 1);
}

void Rescue::note_where_from(Candidate& candidate) const {
  for (const Carried& c : carried_) {
    if (c.schedule != candidate.schedule)
      continue;
    candidate.evidence +=
        c.file.empty() ? "; a keyword given to try" : "; the keyword of " + shown(c.file);
    return;
  }
}

bool Rescue::given(const recover::Schedule& schedule) const {
  return std::find(given_.begin(), given_.end(), schedule) != given_.end();
}

// 2 (a file failed) outranks 3 (a file without a sure keyword), which outranks 0.
void Rescue::worsen(int status) {
  if (status_ != kExitFileFailed)
    status_ = status;
}

void Rescue::stop_run() {
  const int signo = platform::pending_stop();
  report_.end_progress();
  report_.says(stopped_summary(signo, done_, files_, shape_.writes));
  platform::end_by_signal(signo);
}

}  // namespace tarnwell::cli
