#include "cli/job.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/files.h"
#include "platform/page_buffer.h"
#include "platform/retry.h"
#include "platform/stop_signals.h"

namespace tarnwell::cli {
namespace {

constexpr const char* kStdinName = "stdin";
constexpr const char* kStdoutName = "stdout";

// A failure of one file, named as the message will name it.
struct FileFailure {
  std::string name;
  std::string reason;
};

[[noreturn]] void fail(const std::string& name, int err) {
  throw FileFailure{name, ::strerror(err)};
}

// A descriptor that closes itself; standard input and output are borrowed, never closed.
class Fd {
 public:
  Fd(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~Fd() {
    if (owned_ && fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen as the failure it is.
  void close(const std::string& name) {
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0)
      fail(name, errno);
  }

 private:
  int fd_;
  bool owned_;
};

// One end of a job: a descriptor and the name its failures carry. A positioned end reads or
// writes at the stream's offset (in place, in the file itself); others in sequence.
struct End {
  int fd;
  std::string name;
  bool positioned = false;
};

struct Stream {
  const cipher::KeySchedule& ks;
  cipher::CipherState state;
  std::uint64_t offset;
};

// Up to `room` bytes from `in`; 0 at its end, -1 when a stop signal broke the wait.
ssize_t read_some(const End& in, std::uint8_t* buf, std::size_t room, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = in.positioned ? ::pread(in.fd, buf, room, static_cast<off_t>(offset))
                                    : ::read(in.fd, buf, room);
    if (n >= 0)
      return n;
    if (errno != EINTR)
      fail(in.name, errno);
    if (platform::pending_stop())
      return -1;
  }
}

// All of `len` bytes to `out`; a signal in the middle does not cut a chunk short.
void write_all(const End& out, const std::uint8_t* buf, std::size_t len, std::uint64_t offset) {
  while (len > 0) {
    const ssize_t n = platform::retry_on_eintr([&] {
      return out.positioned ? ::pwrite(out.fd, buf, len, static_cast<off_t>(offset))
                            : ::write(out.fd, buf, len);
    });
    if (n < 0)
      fail(out.name, errno);
    if (n == 0)
      fail(out.name, ENOSPC);
    buf += n;
    len -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

// The stream loop: chunk after chunk from `in` through the transform to `out`, until the input
// ends (true) or a stop signal is noted between two chunks (false).
bool pump(const End& in, const End& out, Stream& stream, Report& report, JobResult& result) {
  const platform::PageBuffer chunk(kChunkBytes);
  for (;;) {
    if (platform::pending_stop())
      return false;
    const ssize_t n = read_some(in, chunk.data(), chunk.size(), stream.offset);
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    const auto len = static_cast<std::size_t>(n);
    cipher::transform(stream.ks, stream.state, {chunk.data(), len}, {chunk.data(), len});
    write_all(out, chunk.data(), len, stream.offset);
    stream.offset += len;
    result.bytes += len;
    report.add_progress(len);
  }
}

Stream stream_at(const JobSettings& settings) {
  return {settings.ks, cipher::state_at(settings.ks, settings.from), settings.from};
}

struct Input {
  std::unique_ptr<Fd> fd;
  std::string name;
  struct stat st {};
};

Input open_input(const std::string& input) {
  Input in;
  if (input == kStdioName) {
    in.fd = std::make_unique<Fd>(STDIN_FILENO, false);
    in.name = kStdinName;
  } else {
    in.fd = std::make_unique<Fd>(::open(input.c_str(), O_RDONLY | O_CLOEXEC), true);
    in.name = input;
    if (in.fd->get() < 0)
      fail(input, errno);
  }
  if (::fstat(in.fd->get(), &in.st) != 0)
    fail(in.name, errno);
  if (S_ISDIR(in.st.st_mode))
    fail(in.name, EISDIR);
  return in;
}

void refuse_start_past_end(const Input& in, std::uint64_t from) {
  if (S_ISREG(in.st.st_mode) && from > static_cast<std::uint64_t>(in.st.st_size))
    throw FileFailure{in.name, "--from " + std::to_string(from) + " is past its end (" +
                                   std::to_string(in.st.st_size) + " bytes)"};
}

// Moves a sequential input on to byte `from`: a seek where it can, else read and dropped.
void skip_to(const Input& in, std::uint64_t from) {
  if (from == 0)
    return;
  refuse_start_past_end(in, from);
  if (::lseek(in.fd->get(), static_cast<off_t>(from), SEEK_CUR) >= 0)
    return;
  if (errno != ESPIPE)
    fail(in.name, errno);
  const platform::PageBuffer drop(kChunkBytes);
  const End end{in.fd->get(), in.name};
  while (from > 0) {
    const ssize_t n = read_some(end, drop.data(), std::min<std::uint64_t>(from, drop.size()), 0);
    if (n <= 0)
      return;  // ended before byte `from` (or stopped): nothing to do
    from -= static_cast<std::uint64_t>(n);
  }
}

// The folder a file is in, for a temporary file beside it.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a symbolic link leads to; the name itself when it is none, or leads nowhere yet.
std::string through_links(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// A new file beside `target`, removed when it goes unless it was put in the target's place.
// Failures name the file as the user gave it (`name`), not as its links resolve.
class TempOutput {
 public:
  TempOutput(const std::string& target, const std::string& name) : target_(target), name_(name) {
    std::string pattern = folder_of(target) + "/.tarnwell-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      fail(name, errno);
    fd_ = std::make_unique<Fd>(fd, true);
    path_ = pattern;
  }
  ~TempOutput() {
    if (!path_.empty())
      ::unlink(path_.c_str());
  }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  End end() const { return {fd_->get(), name_}; }
  int fd() const { return fd_->get(); }

  // Flushes the data to the disk when asked, closes, and renames the file onto the target:
  // over an existing one only when `replace`.
  void commit(bool replace, bool sync) {
    if (sync && ::fsync(fd_->get()) != 0)
      fail(name_, errno);
    fd_->close(name_);
    if (replace) {
      if (::rename(path_.c_str(), target_.c_str()) != 0)
        fail(name_, errno);
    } else {
      place_new();
    }
    path_.clear();
  }

 private:
  // A rename that never replaces: an output that appeared meanwhile is kept.
  void place_new() {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST)
      throw FileFailure{name_, "already exists (use -f to overwrite)"};
    if (errno != EINVAL && errno != ENOSYS)
      fail(name_, errno);
    // A file system without the flag: a hard link fails as well on an existing name.
    if (::link(path_.c_str(), target_.c_str()) != 0)
      throw FileFailure{
          name_, errno == EEXIST ? "already exists (use -f to overwrite)" : ::strerror(errno)};
    ::unlink(path_.c_str());
  }

  std::string target_;
  std::string name_;
  std::string path_;
  std::unique_ptr<Fd> fd_;
};

// A regular file that is both the input and standard output (">>" onto itself) would be read
// while it grows, for ever.
void refuse_input_as_stdout(const Input& in) {
  struct stat out {};
  if (S_ISREG(in.st.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == in.st.st_dev &&
      out.st_ino == in.st.st_ino)
    throw FileFailure{in.name, "is standard output as well; use --in-place"};
}

void to_stdout(const FileTask& task, const JobSettings& settings, Report& report,
               JobResult& result) {
  Input in = open_input(task.input);
  refuse_input_as_stdout(in);
  skip_to(in, settings.from);
  Stream stream = stream_at(settings);
  if (pump({in.fd->get(), in.name}, {STDOUT_FILENO, kStdoutName}, stream, report, result))
    return;
  result.end = JobEnd::kStopped;
}

// Room on disk for what a regular input gives from byte `from` on, taken before the first
// write; a refusal changes nothing.
void reserve_for(const Input& in, int out_fd, std::uint64_t from) {
  if (S_ISREG(in.st.st_mode) && static_cast<std::uint64_t>(in.st.st_size) > from)
    files::reserve_output(out_fd, in.st.st_size - static_cast<std::int64_t>(from));
}

// The input's permission bits for its result, or the new-file mode for a stream.
mode_t output_mode(const Input& in, const JobSettings& settings) {
  return S_ISREG(in.st.st_mode) ? (in.st.st_mode & 0777) : settings.new_file_mode;
}

void to_file(const FileTask& task, const JobSettings& settings, Report& report, JobResult& result) {
  Input in = open_input(task.input);
  skip_to(in, settings.from);
  const std::string target = through_links(task.output);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe is written into as it is: nothing to replace.
    Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC), true);
    if (out.get() < 0)
      fail(task.output, errno);
    Stream stream = stream_at(settings);
    if (!pump({in.fd->get(), in.name}, {out.get(), task.output}, stream, report, result))
      result.end = JobEnd::kStopped;
    out.close(task.output);
    return;
  }
  if (exists && !settings.force)
    throw FileFailure{task.output, "already exists (use -f to overwrite)"};
  TempOutput temp(target, task.output);
  reserve_for(in, temp.fd(), settings.from);
  Stream stream = stream_at(settings);
  if (!pump({in.fd->get(), in.name}, temp.end(), stream, report, result)) {
    result.end = JobEnd::kStopped;
    return;
  }
  if (::fchmod(temp.fd(), output_mode(in, settings)) != 0)
    fail(task.output, errno);
  temp.commit(settings.force, /*sync=*/exists);
}

// The original's owner (where allowed), mode and times, given to its replacement.
void copy_attributes(int fd, const struct stat& st, const std::string& name) {
  // Only root may give a file away; anyone may keep the group if they are in it.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither is allowed: the replacement stays the user's own.
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0)
    fail(name, errno);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(fd, times) != 0)
    fail(name, errno);
}

void in_place(const FileTask& task, const JobSettings& settings, Report& report,
              JobResult& result) {
  Input in = open_input(task.input);
  TempOutput temp(through_links(task.input), task.input);
  reserve_for(in, temp.fd(), settings.from);
  Stream stream = stream_at(settings);
  if (!pump({in.fd->get(), in.name}, temp.end(), stream, report, result)) {
    result.end = JobEnd::kStopped;
    return;
  }
  copy_attributes(temp.fd(), in.st, task.input);
  temp.commit(/*replace=*/true, /*sync=*/true);
}

// In the file itself from byte `from` on, each chunk written back where it was read: what
// finishes an in-place job that stopped at that byte. A stop leaves the file done up to the
// offset reached, and says where to go on.
void in_place_from(const FileTask& task, const JobSettings& settings, Report& report,
                   JobResult& result) {
  Fd fd(::open(task.input.c_str(), O_RDWR | O_CLOEXEC), true);
  if (fd.get() < 0)
    fail(task.input, errno);
  Input probe;
  probe.name = task.input;
  if (::fstat(fd.get(), &probe.st) != 0)
    fail(task.input, errno);
  refuse_start_past_end(probe, settings.from);
  const End end{fd.get(), task.input, /*positioned=*/true};
  Stream stream = stream_at(settings);
  const bool finished = pump(end, end, stream, report, result);
  if (::fsync(fd.get()) != 0)
    fail(task.input, errno);
  fd.close(task.input);
  if (!finished) {
    result.end = JobEnd::kStopped;
    result.resumable = true;
    result.resume_from = stream.offset;
  }
}

}  // namespace

bool known_length(const FileTask& task, std::uint64_t from, std::uint64_t& bytes) {
  struct stat st {};
  const int ok =
      task.input == kStdioName ? ::fstat(STDIN_FILENO, &st) : ::stat(task.input.c_str(), &st);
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
  } catch (const std::bad_alloc&) {
    result.end = JobEnd::kFailed;
    result.name = task.input;
    result.reason = ::strerror(ENOMEM);
  }
  return result;
}

}  // namespace tarnwell::cli
