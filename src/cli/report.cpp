#include "cli/report.h"

#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/messages.h"

namespace tarnwell::cli {
namespace {

using namespace std::chrono_literals;

// A job that ends sooner shows no bar at all; later the bar is drawn at most this often.
constexpr auto kQuietStart = 500ms;
constexpr auto kRedrawEvery = 200ms;
// A share of a search moves in steps; each is shown as it comes, a moment apart at the most.
constexpr auto kShareRedrawEvery = 40ms;

int terminal_width() {
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return 80;
}

std::string clock_time(double seconds) {
  const long long whole = std::llround(seconds);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

// "[###.....]": `room` columns between the brackets, `percent` of them filled.
std::string bar(int room, int percent) {
  const int filled = static_cast<int>(static_cast<long long>(room) * percent / 100);
  std::string text = "[";
  text.append(static_cast<std::size_t>(filled), '#');
  text.append(static_cast<std::size_t>(room - filled), '.');
  return text + "]";
}

// `head`, the percentage, a bar of what is left of the line and `tail`, one column short of the
// line's end so that the terminal never wraps; on a narrow terminal the bar is left out, then the
// tail, then the rest is cut.
std::string with_bar(std::string head, int percent, const std::string& tail, int width) {
  char pct[16];
  std::snprintf(pct, sizeof pct, " %3d%% ", percent);
  head += pct;
  const int room = width - 1 - static_cast<int>(head.size() + tail.size()) - 2;
  if (room >= 10)
    head += bar(room, percent);
  return (head + tail).substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));
}

}  // namespace

std::string byte_size(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024)
    return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 5) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string stopped_summary(int signo, std::size_t done, std::size_t files, bool makes_files) {
  std::string what = "stopped by signal " + std::to_string(signo) + " (" + ::strsignal(signo) +
                     "): " + std::to_string(done) + " of " + std::to_string(files) + " files done";
  if (makes_files)
    what +=
        "; no unfinished output or temporary file is left, and no original was touched "
        "unless a line above says where to go on";
  return what;
}

std::string progress_line(std::uint64_t done, std::uint64_t total, bool total_known, double seconds,
                          int width) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string head = byte_size(done);
  std::string tail;
  if (rate > 0)
    tail = "  " + byte_size(static_cast<std::uint64_t>(rate)) + "/s";
  int percent = -1;
  if (total_known) {
    head += " / " + byte_size(total);
    const double part = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    percent = static_cast<int>(part * 100);
    if (rate > 0 && done < total)
      tail += "  " + clock_time(static_cast<double>(total - done) / rate) + " left";
  }
  if (percent < 0)
    return (head + tail).substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));

  return with_bar(head, percent, tail, width);
}

std::string share_line(std::string_view phase, double share, int width, std::string_view step) {
  constexpr int kBar = 30, kShortestBar = 10;
  const int percent = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 100));
  char pct[16];
  std::snprintf(pct, sizeof pct, " %3d %%", percent);
  const std::string head = platform::message(std::string(phase)) + " ";
  const std::string tail = step.empty() ? pct : std::string(pct) + "  " + std::string(step);
  // The bar's two brackets, and the column a terminal keeps free.
  const int room = width - 1 - static_cast<int>(head.size() + tail.size()) - 2;
  const std::string line = head + bar(std::clamp(room, kShortestBar, kBar), percent) + tail;
  return line.substr(0, static_cast<std::size_t>(std::max(width - 1, 0)));
}

Report::Report(bool quiet, bool verbose)
    : quiet_(quiet), verbose_(verbose), bar_allowed_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

Report::~Report() {
  end_progress();
}

void Report::failure(const std::string& name, const std::string& reason) {
  std::lock_guard lock(mutex_);
  line(platform::message(name, reason));
}

void Report::warning(const std::string& text) {
  if (quiet_)
    return;
  std::lock_guard lock(mutex_);
  line(platform::message("warning: " + text));
}

void Report::note(const std::string& text) {
  if (!verbose_)
    return;
  std::lock_guard lock(mutex_);
  line(platform::message(text));
}

void Report::says(const std::string& text) {
  std::lock_guard lock(mutex_);
  line(platform::message(text));
}

void Report::start_progress(std::uint64_t total, bool total_known, std::string phase) {
  std::lock_guard lock(mutex_);
  done_ = 0;
  total_ = total;
  total_known_ = total_known;
  phase_ = total_known ? std::move(phase) : std::string();
  started_ = Clock::now();
  last_draw_ = started_;
}

void Report::add_progress(std::uint64_t bytes) {
  if (!bar_allowed_)
    return;
  std::lock_guard lock(mutex_);
  done_ += bytes;
  if (!phase_.empty()) {
    const double share =
        total_ == 0 ? 1.0 : static_cast<double>(done_) / static_cast<double>(total_);
    return draw_share(phase_, share);
  }
  const auto now = Clock::now();
  if (now - started_ < kQuietStart || (bar_shown_ && now - last_draw_ < kRedrawEvery))
    return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  draw_bar(progress_line(done_, total_, total_known_, seconds, terminal_width()));
}

void Report::show_share(std::string_view phase, double share, std::string_view step) {
  if (!bar_allowed_)
    return;
  std::lock_guard lock(mutex_);
  draw_share(phase, share, step);
}

void Report::draw_share(std::string_view phase, double share, std::string_view step) {
  const auto now = Clock::now();
  if (bar_shown_ && now - last_draw_ < kShareRedrawEvery)
    return;
  last_draw_ = now;
  draw_bar(share_line(phase, share, terminal_width(), step));
}

void Report::draw_bar(const std::string& bar) {
  std::string text(kEraseBar);
  text += bar;
  platform::write_stderr(text);
  bar_shown_ = true;
}

void Report::end_progress() {
  std::lock_guard lock(mutex_);
  clear_bar();
  phase_.clear();
}

void Report::line(const std::string& text) {
  // The bar's clearing and the line in one write: nothing can come between them.
  std::string whole(bar_shown_ ? kEraseBar : "");
  whole += text;
  platform::write_stderr_line(whole);
  bar_shown_ = false;
}

void Report::clear_bar() {
  if (bar_shown_)
    platform::write_stderr(kEraseBar);
  bar_shown_ = false;
}

}  // namespace tarnwell::cli
