#include "cli/rescue.h"

#include <algorithm>
#include <optional>

#include "cli/cli.h"
#include "cli/dos_text.h"
#include "cli/job.h"
#include "cli/search_input.h"
#include "job/job.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/stop_signals.h"
#include "platform/threads.h"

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

// The files looked at on every processor at once, before their turns in order: enough to keep
// the processors busy, few enough that their rows wait in memory.
constexpr std::size_t kWindow = 256;

// Two lists of candidates as one, best grade first; a candidate of `first` stays before one of
// `then` of its grade, and a schedule in both is kept once, with the better grade.
recover::Result merged(recover::Result first, const recover::Result& then) {
  std::vector<Candidate>& all = first.candidates;
  for (const Candidate& c : then.candidates) {
    const auto at = std::find_if(all.begin(), all.end(),
                                 [&](const Candidate& m) { return m.schedule == c.schedule; });
    if (at == all.end())
      all.push_back(c);
    else if (rank(c) < rank(*at))
      *at = c;
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const Candidate& a, const Candidate& b) { return rank(a) < rank(b); });
  return first;
}

// Whether the file deciphered with `ks` is UTF-8 throughout, read a chunk at a time.
bool deciphers_to_utf8(const SearchInput& input, const cipher::KeySchedule& ks) {
  constexpr std::uint64_t kChunk = job::kChunkBytes;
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

// The encoding the file deciphered with `ks` reads as, judged on its first chunk.
std::string deciphered_form(const SearchInput& input, const cipher::KeySchedule& ks) {
  std::vector<std::uint8_t> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(job::kChunkBytes, input.size())));
  input.read(0, chunk);
  cipher::transform_at(ks, 0, chunk, chunk);
  return recover::text_form(chunk);
}

// Only text in code page 437 (or plain ASCII) is converted from it: a text in another encoding
// (KOI8-R, Latin-1, UTF-16, ...) read as code page 437 would come out with the wrong letters.
bool in_code_page_437(const std::string& form) {
  return form == "ASCII" || form.rfind("a DOS code page", 0) == 0;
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

Rescue::~Rescue() = default;

void Rescue::refuse(const Refusal& refusal) {
  report_.failure(refusal.name, refusal.reason);
  worsen(kExitFileFailed);
  // The row is the input's, which was not looked at; the output that refused it is named.
  if (refusal.input.empty())
    emit(Row{refusal.name, FileState::kUnknown, "", "", "", "refused: " + refusal.reason, ""});
  else
    emit(Row{refusal.input, FileState::kUnknown, "", "", "",
             "refused: its output " + refusal.name + " " + refusal.reason, ""});
}

void Rescue::run(const std::vector<FileTask>& tasks) {
  files_ = tasks.size();
  for (std::size_t start = 0; start < tasks.size(); start += kWindow)
    run_window(&tasks[start], std::min(kWindow, tasks.size() - start));
  report_.end_progress();
  if (keyword_shown_ && shape_.form == ReportForm::kHuman && !opts_.quiet)
    report_.says(
        "keywords equivalent to the one shown decipher identically (the cipher has fewer "
        "schedules than keywords): the keyword once used may look different");
}

void Rescue::run_window(const FileTask* tasks, std::size_t count) {
  std::vector<Look> looks(count);
  const std::vector<Carried> known = carried_;
  report_.start_progress(0, false);  // the bytes the window's files write, shown as bytes
  platform::for_each_item(platform::workers_for(opts_.jobs), count, [&](unsigned, std::size_t i) {
    if (stop_.load())
      looks[i].kind = Look::Kind::kStopped;
    else
      look(tasks[i], known, looks[i]);
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (stop_.load() || platform::pending_stop() != 0 || looks[i].kind == Look::Kind::kStopped)
      stop_run();
    finish(tasks[i], looks[i], known);
    looks[i] = Look{};  // its input closed now, not with the window
    ++done_;
  }
}

// What can be found of a file on any thread: whether it is plain, and what the keywords known
// when its window began make of it; its result written when that settles it (standard output
// takes the results in order, so only later).
void Rescue::look(const FileTask& task, const std::vector<Carried>& known, Look& found) const {
  const std::string name = shown(task.input);
  report_.show_share("checking " + name, 0);
  OpenedInput opened = open_search_input(task.input, [&](std::uint64_t bytes) {
    report_.show_share("reading " + name,
                       static_cast<double>(bytes) / static_cast<double>(kStreamLimit));
  });
  found.kind = opened.stopped ? Look::Kind::kStopped : Look::Kind::kFailed;
  found.reason = opened.reason;
  if (!opened.input)
    return;
  auto as_it_is = recover::already_plain(*opened.input);
  if (const int err = opened.input->failure())
    return void(found.reason = platform::system_reason(err));
  if (as_it_is) {
    found.kind = Look::Kind::kPlain;
    found.plain = std::move(*as_it_is);
    return;
  }
  found.tried = try_first(name, *opened.input, known);
  if (const int err = opened.input->failure())
    return void(found.reason = platform::system_reason(err));
  found.input = std::move(opened.input);
  found.kind = found.tried.cancelled ? Look::Kind::kStopped : Look::Kind::kToSearch;
  if (found.tried.candidates.empty() || !sure(found.tried.candidates.front()) || shape_.search.all)
    return;
  found.kind = Look::Kind::kFound;
  if (should_write(found.tried.candidates.front()) && task.to != Destination::kStdout) {
    found.written = write(task, *found.input, found.tried.candidates.front(), false);
    found.wrote = true;
  }
}

// A file's turn, in the plan's order.
void Rescue::finish(const FileTask& task, Look& found, const std::vector<Carried>& known) {
  switch (found.kind) {
    case Look::Kind::kFailed:
      return failed(task, found.reason);
    case Look::Kind::kStopped:
      stop_run();
    case Look::Kind::kPlain:
      return plain(task, found.plain);
    case Look::Kind::kFound:
      return settle(task, found, found.tried);
    case Look::Kind::kToSearch:
      break;
  }
  const std::string name = shown(task.input);
  const SearchInput& input = *found.input;
  // The keywords found on the files before it in this window, then the search.
  recover::Result since = try_first(name, input, carried_since(known));
  recover::Result result =
      !since.candidates.empty() && sure(since.candidates.front()) && !shape_.search.all
          ? std::move(since)
          : find(name, input, merged(std::move(found.tried), since));
  if (result.cancelled || stop_.load())
    stop_run();
  if (input.failure() != 0)
    return failed(task, platform::system_reason(input.failure()));
  if (result.candidates.empty())
    return unknown(task, result.hint);
  settle(task, found, result);
}

// The search, and what the keywords tried first found, merged best grade first.
recover::Result Rescue::find(const std::string& name, const SearchInput& input,
                             recover::Result tried) const {
  recover::Options search = shape_.search;
  search.cancel = &stop_;
  // Both are called from the thread that runs the search.
  std::string step;
  search.phase = [&step](std::string_view phase) { step = phase; };
  search.progress = [&](double share) {
    if (platform::pending_stop() != 0)
      stop_ = true;
    report_.show_share("searching " + name, share, step);
  };
  recover::Result result = recover::recover(input, search);
  result.candidates = merged(std::move(tried), result).candidates;
  return result;
}

// `keywords` alone, on this thread: a decipher and a check each.
recover::Result Rescue::try_first(const std::string& name, const SearchInput& input,
                                  const std::vector<Carried>& keywords) const {
  if (keywords.empty())
    return {};
  recover::Options search = shape_.search;
  search.cancel = &stop_;
  search.first_only = true;
  search.threads = 1;
  for (const Carried& c : keywords)
    search.first.push_back(c.schedule);
  report_.show_share("checking " + name, 0.5);
  recover::Result tried = recover::recover(input, search);
  for (Candidate& c : tried.candidates)
    note_where_from(c, keywords);
  return tried;
}

// The keywords carried now that were not when a window began.
std::vector<Carried> Rescue::carried_since(const std::vector<Carried>& known) const {
  std::vector<Carried> since;
  for (const Carried& c : carried_) {
    if (std::none_of(known.begin(), known.end(),
                     [&](const Carried& k) { return k.schedule == c.schedule; }))
      since.push_back(c);
  }
  return since;
}

// The candidates found: the best written when it is sure (or asked for), each one a row.
void Rescue::settle(const FileTask& task, Look& found, recover::Result& result) {
  const Candidate& best = result.candidates.front();
  if (sure(best))
    carry(best.schedule, task.input);
  else
    worsen(kExitNotFound);
  std::string written;
  if (found.wrote)
    written = told(task, found.written);
  else if (should_write(best))
    written = told(task, write(task, *found.input, best, true));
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

bool Rescue::should_write(const Candidate& best) const {
  return shape_.writes && (sure(best) || opts_.all || given(best.schedule));
}

// The file deciphered with `best` into the task's output, through the file job; --dos-text
// converts a text on the way. `alone`: no other file is being done meanwhile.
JobResult Rescue::write(const FileTask& task, SearchInput& input, const Candidate& best,
                        bool alone) const {
  cipher::KeySchedule ks = cipher::schedule_for(best.keyword);
  JobSettings settings{ks, 0, false, opts_.force, new_file_mode()};
  if (!alone)
    settings.split.ranges = 1;  // files are being done at once already
  std::optional<DosText> dos;
  if (opts_.dos_text && best.type == recover::FileType::kText) {
    const bool utf8 = deciphers_to_utf8(input, ks);
    const std::string form = utf8 ? std::string() : deciphered_form(input, ks);
    if (utf8 || in_code_page_437(form)) {
      dos.emplace(utf8);
      settings.convert = &*dos;
    } else {
      report_.warning(shown(task.input) + ": not converted by --dos-text: it reads as " + form +
                      " text, not code page 437");
    }
  }
  FileTask job = task;
  job.input_fd = input.rewound_fd();
  // Files done at once share the bar of their window's look; one alone has its own.
  if (alone)
    report_.start_progress(input.size(), true, "deciphering " + shown(task.input));
  JobResult result = run_task(job, settings, report_);
  cipher::wipe(ks);
  return result;
}

// What a job that wrote a file's result came to: the output's name when it is done, empty when
// it failed (and was said).
std::string Rescue::told(const FileTask& task, const JobResult& result) {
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

void Rescue::plain(const FileTask& task, const recover::Unenciphered& as_it_is) {
  const Row row{task.input,
                FileState::kPlain,
                "",
                "",
                std::string(recover::type_name(as_it_is.type.value_or(recover::FileType::kText))),
                as_it_is.evidence,
                ""};
  emit(row);
  if (shape_.check)
    return;
  const std::string name = shown(task.input);
  if (shape_.writes)
    return about(name, plain_words(row) + ": left as it is");
  worsen(kExitNotFound);
  if (shape_.form == ReportForm::kHuman)
    report_.failure(
        name, "no keyword found; " + plain_words(row) + ", so it may never have been enciphered");
}

void Rescue::unknown(const FileTask& task, const std::string& hint) {
  const std::string why = hint.empty() ? "no keyword found" : "no keyword found; " + hint;
  emit(Row{task.input, FileState::kUnknown, "", "", "", why, ""});
  worsen(kExitNotFound);
  if (shape_.form == ReportForm::kHuman && !shape_.check)
    report_.failure(shown(task.input), why);
}

void Rescue::failed(const FileTask& task, const std::string& reason) {
  report_.failure(shown(task.input), reason);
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

void Rescue::note_where_from(Candidate& candidate, const std::vector<Carried>& keywords) const {
  for (const Carried& c : keywords) {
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
