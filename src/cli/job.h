// One file job of the command line for scripts: where the input comes from and the result goes
// (standard output, a named output, beside itself, in place), and what is left behind when it
// fails or stops. The bytes go through the file job of job/job.h. A file output is written to a
// temporary file beside it and renamed into place only when it is complete, so a job that fails
// or stops leaves neither a partial output nor a temporary file behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "cli/plan.h"
#include "cli/report.h"
#include "job/job.h"
#include "platform/sys.h"

namespace tarnwell::cli {

struct JobSettings {
  const cipher::KeySchedule& ks;
  std::uint64_t from = 0;    // the stream offset of the first byte done
  bool in_file = false;      // in place in the file itself (--from), not through a temporary
  bool force = false;        // an existing output may be replaced
  mode_t new_file_mode = 0;  // of an output whose input is not a regular file
  // A large regular file to a new file in ranges on threads (job::RangeSplit); {.ranges = 1}
  // when the run does several files at once anyway.
  job::RangeSplit split{};
  platform::Sys& sys = platform::system_calls();
  job::Rewrite* convert = nullptr;  // the result as it is when null (--dos-text)
};

enum class JobEnd { kDone, kFailed, kStopped };

struct JobResult {
  JobEnd end = JobEnd::kDone;
  std::uint64_t bytes = 0;  // transformed and written
  std::string name;         // the file a failure is about
  std::string reason;
  int err = 0;  // the system's refusal behind a failure (errno), 0 for a refusal of this program
  // A job working in the file itself that stopped or failed part way: the offset to go on from.
  std::uint64_t resume_from = 0;
  bool resumable = false;
};

// Runs one task; reports progress to `report` and never throws for a file's failure.
JobResult run_task(const FileTask& task, const JobSettings& settings, Report& report);

// The mode of a new file that has no original to take it from: 0666 less the umask.
mode_t new_file_mode();

// How many bytes of `task`'s input there are to do, when that is known before it starts.
bool known_length(const FileTask& task, std::uint64_t from, std::uint64_t& bytes);

}  // namespace tarnwell::cli
