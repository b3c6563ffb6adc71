// What a run says on stderr: failures as "tarnwell: NAME: reason", warnings, a line per file
// with -v, and the one progress bar, which is drawn only on a terminal: of the bytes of the
// jobs once they have run for half a second, or of the share of a search done. Safe to use from
// several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnwell::cli {

// Back to the start of the line, and the line erased: what takes a progress bar off stderr.
inline constexpr std::string_view kEraseBar = "\r\x1b[K";

// One line of the progress bar for a terminal `width` columns wide: bytes done, and with a
// known total the percentage, a bar and the time left; the rate once there is one.
std::string progress_line(std::uint64_t done, std::uint64_t total, bool total_known, double seconds,
                          int width);

// One line of a bar of the share done (0-1) of a phase of work, "tarnwell: PHASE [###...]  42 %",
// for a terminal `width` columns wide; with the `step` the share is of after it, the bar
// shorter to make room.
std::string share_line(std::string_view phase, double share, int width, std::string_view step = {});

// A byte count in the binary units a person reads: "0 B", "512 B", "1.5 KiB", "3.0 GiB".
std::string byte_size(std::uint64_t bytes);

// What a run stopped by `signo` says: "stopped by signal 2 (Interrupt): 3 of 10 files done",
// and when it makes files, that nothing unfinished is left and no original was touched.
std::string stopped_summary(int signo, std::size_t done, std::size_t files, bool makes_files);

class Report {
 public:
  Report(bool quiet, bool verbose);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void failure(const std::string& name, const std::string& reason);
  void warning(const std::string& text);  // unless -q
  void note(const std::string& text);     // with -v
  void says(const std::string& text);     // always (summaries of a stopped run)

  // The bar counts toward `total` bytes when it is known. With a `phase` ("deciphering NAME")
  // and a known total it is the share bar of that phase, drawn from the first bytes on.
  void start_progress(std::uint64_t total, bool total_known, std::string phase = {});
  void add_progress(std::uint64_t bytes);
  // The other bar: the share done of a phase of work that is not counted in bytes (a search).
  // `step`: the part of the work the share is of ("text: scanning, 2 of 6").
  void show_share(std::string_view phase, double share, std::string_view step = {});
  // Takes the bar off; bytes after it count without a phase.
  void end_progress();

 private:
  using Clock = std::chrono::steady_clock;
  void line(const std::string& text);     // holds mutex_
  void clear_bar();                       // holds mutex_
  void draw_bar(const std::string& bar);  // holds mutex_
  void draw_share(std::string_view phase, double share,
                  std::string_view step = {});  // holds mutex_

  const bool quiet_;
  const bool verbose_;
  const bool bar_allowed_;
  std::mutex mutex_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  bool total_known_ = false;
  std::string phase_;
  bool bar_shown_ = false;
  Clock::time_point started_{};
  Clock::time_point last_draw_{};
};

}  // namespace tarnwell::cli
