// Runs the real program (TARNWELL_BIN) with arguments, through real pipes: standard input fed
// from a string by a thread, standard output read back whole, standard error kept, and an
// optional extra descriptor 3 holding a text (for --keyword-fd 3).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::testing {

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct RunSpec {
  std::vector<std::string> args;
  std::string input;             // standard input, through a pipe
  std::vector<std::string> env;  // NAME=value added to the environment
  std::string fd3;               // when not empty: descriptor 3 reads this, through a pipe
};

inline std::string program_path() {
  const char* bin = std::getenv("TARNWELL_BIN");
  return bin == nullptr ? std::string() : std::filesystem::absolute(bin).string();
}

// Writes all of `text` to `fd` on a thread of its own, then closes it.
inline std::thread feeder(int fd, std::string text) {
  return std::thread([fd, text = std::move(text)] {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0)
        break;  // the program stopped reading
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
}

// The child's side: the pipes become descriptors 0 to 3, the environment is extended, and the
// program replaces the process, or `under` (a command found on PATH) does and runs it.
[[noreturn]] inline void exec_program(const std::string& bin, const RunSpec& spec,
                                      const std::vector<std::string>& under, int in, int out,
                                      int err, int extra) {
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (extra >= 0)
    ::dup2(extra, 3);
  for (const std::string& e : spec.env)
    ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  argv.reserve(under.size() + spec.args.size() + 2);
  for (const std::string& u : under)
    argv.push_back(const_cast<char*>(u.c_str()));
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const std::string& a : spec.args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (under.empty())
    ::execv(bin.c_str(), argv.data());
  else
    ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Reads standard output and standard error into `r` until the program has closed both.
inline void read_until_closed(int out, int err, RunResult& r) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open_ends = 2;
  char buf[65536];
  while (open_ends > 0) {
    if (::poll(fds, 2, -1) < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
}

// `under`: a command the program runs under, such as setpriv with its options.
inline RunResult run_program(const RunSpec& spec, const std::vector<std::string>& under = {}) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that reads no input must not end the test
  int in[2], out[2], err[2], extra[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return {};
  if (!spec.fd3.empty() && ::pipe2(extra, O_CLOEXEC) != 0)
    return {};
  const std::string bin = program_path();
  const pid_t pid = ::fork();
  if (pid == 0)
    exec_program(bin, spec, under, in[0], out[1], err[1], extra[0]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::thread feed_in = feeder(in[1], spec.input);
  std::thread feed_extra;
  if (extra[0] >= 0) {
    ::close(extra[0]);
    feed_extra = feeder(extra[1], spec.fd3);
  }
  RunResult r;
  read_until_closed(out[0], err[0], r);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  feed_in.join();
  if (feed_extra.joinable())
    feed_extra.join();
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

}  // namespace tarnwell::testing
