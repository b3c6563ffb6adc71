#include "cli/job.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>

#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/file_locks.h"
#include "platform/page_buffer.h"
#include "platform/paths.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/transfer.h"

namespace tarnwell::cli {
namespace {

constexpr const char* kStdinName = "stdin";
constexpr const char* kStdoutName = "stdout";
constexpr const char* kExists = "already exists (use -f to overwrite)";

// A failure of one file, named as the message will name it.
struct FileFailure {
  std::string name;
  std::string reason;
  int err = 0;
};

[[noreturn]] void fail(const std::string& name, int err) {
  throw FileFailure{name, platform::system_reason(err), err};
}

// An output that cannot be made or opened: said so, since its name alone reads like an input's.
[[noreturn]] void fail_output(const std::string& name, int err, const char* role = "the output") {
  throw FileFailure{name, std::string(role) + ": " + platform::system_reason(err), err};
}

bool stop_pending() {
  return platform::pending_stop() != 0;
}

// The input of a job: its descriptor (standard input is borrowed, never closed), the name its
// failures carry, and what it is.
struct Input {
  platform::Descriptor owned;
  int fd = -1;
  std::string name;
  struct stat st {};
};

// A standard stream that was closed when the program started holds /dev/null now, which keeps
// other files off it; as the data's source or destination it would swallow the data.
void refuse_closed_at_start(int fd, const std::string& name) {
  if (platform::closed_at_start(fd))
    fail(name, EBADF);
}

constexpr const char* kBusy = "in use by another job";

// The job's lock on a named file (platform/file_locks.h); another job's refuses it as busy.
void lock_or_fail(platform::Sys& sys, int fd, const struct stat& st, platform::LockFor what,
                  const std::string& name) {
  if (platform::lock_for_job(sys, fd, st, what) != platform::Holder::kNone)
    throw FileFailure{name, kBusy};
}

// A file about to be replaced by a rename, write-locked through a descriptor of its own for
// as long as this lives: another job can neither read it nor write it meanwhile. A file this
// user may not open for writing (but may replace, its folder being writable) is read-locked
// through `fallback` instead, which still keeps every writer off it.
class ReplacedFile {
 public:
  ReplacedFile(platform::Sys& sys, const std::string& path, const std::string& name,
               int fallback = -1)
      : fd_(sys, sys.open(path.c_str(), O_WRONLY, 0)) {
    struct stat st {};
    if (fd_.is_open() && sys.fstat(fd_.get(), &st) == 0)
      lock_or_fail(sys, fd_.get(), st, platform::LockFor::kWriting, name);
    else if (fallback >= 0 && sys.fstat(fallback, &st) == 0)
      lock_or_fail(sys, fallback, st, platform::LockFor::kReading, name);
  }

 private:
  platform::Descriptor fd_;
};

enum class InputLock { kRead, kNone };

// The task's input: opened by name, standard input, or the descriptor the task brings.
Input open_input(platform::Sys& sys, const FileTask& task, InputLock lock = InputLock::kRead) {
  const std::string& input = task.input;
  Input in;
  if (task.input_fd >= 0) {
    in.fd = task.input_fd;
    in.name = input == kStdioName ? kStdinName : input;
  } else if (input == kStdioName) {
    in.fd = STDIN_FILENO;
    in.name = kStdinName;
    refuse_closed_at_start(in.fd, in.name);
  } else {
    in.owned = platform::Descriptor(sys, sys.open(input.c_str(), O_RDONLY, 0));
    in.fd = in.owned.get();
    in.name = input;
    if (in.fd < 0)
      fail(input, errno);
  }
  if (sys.fstat(in.fd, &in.st) != 0)
    fail(in.name, errno);
  if (S_ISDIR(in.st.st_mode))
    fail(in.name, EISDIR);
  // Standard input too, when the shell opened a file on it: a job working in that file
  // meanwhile would hand this one a mix of its bytes.
  if (lock == InputLock::kRead)
    lock_or_fail(sys, in.fd, in.st, platform::LockFor::kReading, in.name);
  return in;
}

bool regular(const Input& in) {
  return S_ISREG(in.st.st_mode);
}

void refuse_start_past_end(const Input& in, std::uint64_t from) {
  if (regular(in) && from > static_cast<std::uint64_t>(in.st.st_size))
    throw FileFailure{in.name, "--from " + std::to_string(from) + " is past its end (" +
                                   std::to_string(in.st.st_size) + " bytes)"};
}

// Moves a sequential input on to byte `from`: a seek where it can, else read and dropped.
void skip_to(platform::Sys& sys, const Input& in, std::uint64_t from) {
  if (from == 0)
    return;
  refuse_start_past_end(in, from);
  if (sys.lseek(in.fd, static_cast<off_t>(from), SEEK_CUR) >= 0)
    return;
  if (errno != ESPIPE)
    fail(in.name, errno);
  const platform::PageBuffer drop(job::kChunkBytes);
  while (from > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(from, drop.size()));
    const platform::IoResult got = platform::read_into(
        sys, in.fd, drop.span().first(want), std::nullopt, /*fill=*/false, {stop_pending, {}});
    if (got.err != 0)
      fail(in.name, got.err);
    if (got.bytes == 0)
      return;  // ended before byte `from` (or stopped): nothing to do
    from -= got.bytes;
  }
}

// What a regular input gives from byte `from` on, expected; nothing for a stream.
job::Length expected_length(const Input& in, std::uint64_t from) {
  if (!regular(in))
    return {};
  const auto size = static_cast<std::uint64_t>(in.st.st_size);
  return {size > from ? size - from : 0, /*exact=*/false};
}

// The bytes of `in` from its place on, through the transform into `out`. False when a stop
// ended it; a failure throws, named for its side.
bool pump(const JobSettings& settings, const job::Spec& base, const std::string& input_name,
          const std::string& output_name, Report& report, JobResult& result) {
  job::Spec spec = base;
  spec.stop = stop_pending;
  spec.progress = [&report](std::uint64_t bytes) { report.add_progress(bytes); };
  spec.rewrite = settings.convert;
  const job::Result done = job::run(spec);
  result.bytes = done.complete;
  switch (done.ending) {
    case job::Ending::kDone:
      return true;
    case job::Ending::kStopped:
      return false;
    case job::Ending::kFailed:
      break;
  }
  if (done.side == job::Side::kOutput)
    fail(output_name, done.err);
  if (done.err == 0)
    throw FileFailure{input_name, "it ended at byte " +
                                      std::to_string(settings.from + done.reached) +
                                      ", before the length it had when the job began"};
  fail(input_name, done.err);
}

job::Spec spec_for(const JobSettings& settings, const Input& in, int out_fd) {
  job::Spec spec(settings.sys, settings.ks,
                 job::End(in.fd, false, static_cast<std::int64_t>(settings.from)),
                 job::End(out_fd, false));
  spec.from = settings.from;
  spec.split = settings.split;
  return spec;
}

// A new file beside `target`, removed when it goes unless it was put in the target's place.
// Failures name the file as the user gave it (`name`), not as its links resolve.
class TempOutput {
 public:
  // `new_output`: the target is the job's output, not the file in place it will replace.
  TempOutput(platform::Sys& sys, const std::string& target, const std::string& name,
             bool new_output)
      : sys_(sys), target_(target), name_(name) {
    std::string pattern = platform::folder_of(target) + "/.tarnwell-XXXXXX";
    const int fd = sys.mkostemp(pattern.data(), 0);
    if (fd < 0 && new_output)
      fail_output(name, errno);
    if (fd < 0)
      fail(name, errno);
    fd_ = platform::Descriptor(sys, fd);
    path_ = pattern;
  }
  ~TempOutput() {
    if (!path_.empty())
      sys_.unlink(path_.c_str());
  }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

  // Flushes the data to the disk when asked, closes, and renames the file onto the target:
  // over an existing one only when `replace`.
  void commit(bool replace, bool sync) {
    if (sync && sys_.fsync(fd_.get()) != 0)
      fail(name_, errno);
    if (const int err = fd_.close())
      fail(name_, err);
    if (replace) {
      if (sys_.rename(path_.c_str(), target_.c_str(), 0) != 0)
        fail(name_, errno);
    } else {
      place_new();
    }
    path_.clear();
  }

 private:
  // A rename that never replaces: an output that appeared meanwhile is kept.
  void place_new() {
    if (sys_.rename(path_.c_str(), target_.c_str(), RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST)
      throw FileFailure{name_, kExists};
    if (errno != EINVAL && errno != ENOSYS)
      fail(name_, errno);
    // A file system without the flag: a hard link fails as well on an existing name.
    if (sys_.link(path_.c_str(), target_.c_str()) != 0) {
      if (errno == EEXIST)
        throw FileFailure{name_, kExists};
      fail(name_, errno);
    }
    sys_.unlink(path_.c_str());
  }

  platform::Sys& sys_;
  std::string target_;
  std::string name_;
  std::string path_;
  platform::Descriptor fd_;
};

// A regular file that is both the input and standard output (">>" onto itself) would be read
// while it grows, for ever.
void refuse_input_as_stdout(platform::Sys& sys, const Input& in) {
  struct stat out {};
  if (regular(in) && sys.fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == in.st.st_dev &&
      out.st_ino == in.st.st_ino)
    throw FileFailure{in.name, "is standard output as well; use --in-place"};
}

void to_stdout(const FileTask& task, const JobSettings& settings, Report& report,
               JobResult& result) {
  refuse_closed_at_start(STDOUT_FILENO, kStdoutName);
  Input in = open_input(settings.sys, task);
  refuse_input_as_stdout(settings.sys, in);
  skip_to(settings.sys, in, settings.from);
  job::Spec spec = spec_for(settings, in, STDOUT_FILENO);
  spec.split.ranges = 1;
  if (!pump(settings, spec, in.name, kStdoutName, report, result))
    result.end = JobEnd::kStopped;
}

// The input's permission bits for its result (its owning group's own share under an ACL, not
// the ACL's mask), or the new-file mode for a stream.
mode_t output_mode(platform::Sys& sys, const Input& in, const JobSettings& settings) {
  return regular(in) ? (platform::own_permission_bits(sys, in.fd, in.st) & 0777)
                     : settings.new_file_mode;
}

// A device or a pipe that exists is written into as it is: nothing to replace.
void into_device(const FileTask& task, const JobSettings& settings, Input& in, Report& report,
                 JobResult& result) {
  platform::Descriptor out(settings.sys, settings.sys.open(task.output.c_str(), O_WRONLY, 0));
  if (!out.is_open())
    fail_output(task.output, errno);
  job::Spec spec = spec_for(settings, in, out.get());
  spec.split.ranges = 1;
  if (!pump(settings, spec, in.name, task.output, report, result))
    result.end = JobEnd::kStopped;
  if (const int err = out.close())
    fail(task.output, err);
}

// Through a temporary file beside `target`, which then takes its place; false when stopped.
bool through_temporary(const JobSettings& settings, Input& in, TempOutput& temp, Report& report,
                       JobResult& result) {
  job::Spec spec = spec_for(settings, in, temp.fd());
  spec.length = expected_length(in, settings.from);
  spec.reserve = true;
  if (pump(settings, spec, in.name, temp.name(), report, result))
    return true;
  result.end = JobEnd::kStopped;
  return false;
}

// The folders of an output under --output-dir, made where missing.
void make_folders_of(const std::string& output) {
  std::error_code ec;
  std::filesystem::create_directories(platform::folder_of(output), ec);
  if (ec)
    fail_output(platform::folder_of(output), ec.value(), "the output's folder");
}

void to_file(const FileTask& task, const JobSettings& settings, Report& report, JobResult& result) {
  platform::Sys& sys = settings.sys;
  Input in = open_input(sys, task);
  skip_to(sys, in, settings.from);
  if (task.make_folders)
    make_folders_of(task.output);
  const std::string target = platform::through_links(task.output);
  struct stat existing {};
  const bool exists = sys.stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    return into_device(task, settings, in, report, result);
  if (exists && !settings.force)
    throw FileFailure{task.output, kExists};
  std::optional<ReplacedFile> replaced;
  if (exists)
    replaced.emplace(sys, target, task.output);
  TempOutput temp(sys, target, task.output, /*new_output=*/true);
  if (!through_temporary(settings, in, temp, report, result))
    return;
  if (sys.fchmod(temp.fd(), output_mode(sys, in, settings)) != 0)
    fail(task.output, errno);
  // An output that appeared while this job ran (another job's, perhaps still being written) is
  // locked like one that was there at the start before -f replaces it.
  if (!exists && settings.force && sys.stat(target.c_str(), &existing) == 0 &&
      S_ISREG(existing.st_mode))
    replaced.emplace(sys, target, task.output);
  temp.commit(settings.force, /*sync=*/exists);
}

// The original's owner (where allowed), mode, extended attributes (its ACL among them) and
// times, given to its replacement.
void copy_attributes(platform::Sys& sys, const Input& original, int fd, const std::string& name) {
  const struct stat& st = original.st;
  // Only root may give a file away; anyone may keep the group if they are in it.
  if (sys.fchown(fd, st.st_uid, st.st_gid) != 0 &&
      sys.fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither is allowed: the replacement stays the user's own.
  }
  // The mode first: an ACL set after it sets the group bits to its mask, as they were.
  if (sys.fchmod(fd, st.st_mode & 07777) != 0)
    fail(name, errno);
  // An ACL that cannot come over (a file system without ACLs) must not leave the ACL's mask as
  // the group's bits: the owning group would then have more than it had.
  if (!platform::copy_extended_attributes(sys, original.fd, fd).access_acl &&
      sys.fchmod(fd, platform::own_permission_bits(sys, original.fd, st)) != 0)
    fail(name, errno);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (sys.futimens(fd, times) != 0)
    fail(name, errno);
}

void in_place(const FileTask& task, const JobSettings& settings, Report& report,
              JobResult& result) {
  platform::Sys& sys = settings.sys;
  Input in = open_input(sys, task, InputLock::kNone);
  const std::string original = platform::through_links(task.input);
  const ReplacedFile locked(sys, original, task.input, in.fd);
  TempOutput temp(sys, original, task.input, /*new_output=*/false);
  if (!through_temporary(settings, in, temp, report, result))
    return;
  copy_attributes(sys, in, temp.fd(), task.input);
  temp.commit(/*replace=*/true, /*sync=*/true);
}

// In the file itself from byte `from` on, each chunk written back where it was read: what
// finishes an in-place job that stopped at that byte. A stop leaves the file done up to the
// offset reached, and says where to go on.
void in_place_from(const FileTask& task, const JobSettings& settings, Report& report,
                   JobResult& result) {
  platform::Sys& sys = settings.sys;
  Input file;
  file.owned = platform::Descriptor(sys, sys.open(task.input.c_str(), O_RDWR, 0));
  file.fd = file.owned.get();
  file.name = task.input;
  if (file.fd < 0)
    fail(task.input, errno);
  if (sys.fstat(file.fd, &file.st) != 0)
    fail(task.input, errno);
  lock_or_fail(sys, file.fd, file.st, platform::LockFor::kWriting, task.input);
  refuse_start_past_end(file, settings.from);
  job::Spec spec = spec_for(settings, file, file.fd);
  spec.input.positioned = spec.output.positioned = true;
  spec.output.at = spec.input.at;
  bool finished = false;
  try {
    finished = pump(settings, spec, task.input, task.input, report, result);
  } catch (const FileFailure&) {
    // Bytes from..from+written are transformed in the file and the rest are as they were: the
    // same command from that byte finishes it, as after a stop.
    result.resumable = true;
    result.resume_from = settings.from + result.bytes;
    sys.fsync(file.fd);
    throw;
  }
  if (sys.fsync(file.fd) != 0)
    fail(task.input, errno);
  if (const int err = file.owned.close())
    fail(task.input, err);
  if (!finished) {
    result.end = JobEnd::kStopped;
    result.resumable = true;
    result.resume_from = settings.from + result.bytes;
  }
}

}  // namespace

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool known_length(const FileTask& task, std::uint64_t from, std::uint64_t& bytes) {
  platform::Sys& sys = platform::system_calls();
  struct stat st {};
  const int ok =
      task.input == kStdioName ? sys.fstat(STDIN_FILENO, &st) : sys.stat(task.input.c_str(), &st);
  if (ok != 0 || !S_ISREG(st.st_mode))
    return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  bytes = size > from ? size - from : 0;
  return true;
}

JobResult run_task(const FileTask& task, const JobSettings& settings, Report& report) {
  JobResult result;
  try {
    switch (task.to) {
      case Destination::kStdout:
        to_stdout(task, settings, report, result);
        break;
      case Destination::kFile:
        to_file(task, settings, report, result);
        break;
      case Destination::kInPlace:
        if (settings.in_file)
          in_place_from(task, settings, report, result);
        else
          in_place(task, settings, report, result);
        break;
    }
  } catch (const FileFailure& failure) {
    result.end = JobEnd::kFailed;
    result.name = failure.name;
    result.reason = failure.reason;
    result.err = failure.err;
  } catch (const std::bad_alloc&) {
    result.end = JobEnd::kFailed;
    result.name = task.input;
    result.reason = platform::system_reason(ENOMEM);
    result.err = ENOMEM;
  }
  return result;
}

}  // namespace tarnwell::cli
