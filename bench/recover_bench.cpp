// The keyword search against its goals: for each kind of file, 20 random keywords; how many
// were found exactly (the first keyword deciphers the file byte for byte), and the median and
// the slowest wall time of one search, on all processors and on one. Then the search at its
// bounds: searches that find nothing, the peak memory of a search of a large file, how soon a
// cancel ends a phase, the cost of a keyword carried from another file, and the grades given
// to short and long texts.
//
//   tarnwell_recover_bench [trials]      (default 20)
//
// With TARNWELL_REAL_FILES naming a folder (tests/recover/real_files.sh fills one with files
// other programs made, of each kind), each of its files too.
//
// Exits with status 1 when a trial did not find its keyword, or a wrong keyword was graded
// better than uncertain.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "recover/recover.h"
#include "support/recover_samples.h"

namespace {

using namespace tarnwell::recover;
using samples::Bytes;
using samples::noise;
using samples::TextKind;

struct Figures {
  int exact = 0;
  std::vector<double> seconds;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs `trials` searches of files made by `make`, each enciphered with its own keyword.
Figures run(int trials, const std::function<Bytes(std::uint32_t)>& make,
            const std::function<Options(const Bytes&, std::uint32_t)>& options_for) {
  Figures f;
  for (int t = 0; t < trials; ++t) {
    const auto seed = static_cast<std::uint32_t>(1000 + t);
    const Bytes plain = make(seed);
    const Bytes cipher = samples::encipher(plain, samples::random_keyword(seed));
    const Options options = options_for(plain, seed);
    const auto start = std::chrono::steady_clock::now();
    const Result result = recover(cipher, options);
    f.seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.exact +=
        !result.candidates.empty() && decipher(cipher, result.candidates[0].schedule) == plain;
  }
  return f;
}

bool report(const std::string& what, int trials, const Figures& f, const char* unit) {
  const double scale = std::string(unit) == "ms" ? 1e3 : 1;
  std::printf("%-34s %2d/%-2d  median %8.3f %s  slowest %8.3f %s\n", what.c_str(), f.exact, trials,
              scale * median(f.seconds), unit,
              scale * *std::max_element(f.seconds.begin(), f.seconds.end()), unit);
  return f.exact == trials;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each file of `dir`, enciphered with `trials` keywords. A kind with no fixed bytes is not
// found: that is no failure of the search.
void run_real_files(const char* dir, int trials) {
  std::printf("\n== Files other programs made, by their signatures (all processors)\n");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    const auto f = run(
        trials, [&file](std::uint32_t) { return Bytes(file); },
        [](const Bytes&, std::uint32_t) { return Options{}; });
    report(path.filename().string() + ", " + std::to_string(file.size()) + " B", trials, f, "s");
  }
}

// Known bytes at random offsets of text: the search that lists every schedule they allow.
bool run_known(int trials) {
  std::printf("\n== Known bytes: 8 at a random offset, every consistent schedule (one core)\n");
  Figures known;
  for (int t = 0; t < trials; ++t) {
    const auto seed = static_cast<std::uint32_t>(2000 + t);
    const Bytes plain = samples::text(TextKind::kDos, 4096, seed);
    const std::string keyword = samples::random_keyword(seed);
    const Bytes cipher = samples::encipher(plain, keyword);
    const std::size_t at = (seed * 7919u) % (plain.size() - 8);
    const std::vector<KnownBytes> bytes = {samples::known_at(plain, at, 8)};
    const auto start = std::chrono::steady_clock::now();
    const auto listed = schedules_for_known(cipher, bytes);
    known.seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    known.exact +=
        listed && std::find(listed->begin(), listed->end(), schedule_of(keyword)) != listed->end();
  }
  return report("schedules listed, keyword among them", trials, known, "ms");
}

// The search at its bounds: searches that find nothing, the memory of a large file, how soon a
// cancel ends it, what a keyword carried from another file costs, and the grades it gives.

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pages of 4 KiB as a database keeps them: a small header, a table of offsets, zeros where the
// page is free, and records of binary numbers at its end.
Bytes database_like(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size, 0);
  const std::string_view head = "SQLite format 3";
  std::copy(head.begin(), head.end(), b.begin());
  for (std::size_t page = 4096; page + 4096 <= size; page += 4096) {
    b[page] = 0x0D;
    for (std::size_t i = 8; i < 8 + 2 * (rng() % 60); ++i)
      b[page + i] = static_cast<std::uint8_t>(rng());
    for (std::size_t i = 4096 - 1; i > 1500 + rng() % 1500; --i)
      b[page + i] = static_cast<std::uint8_t>(rng());
  }
  return b;
}

// Searches that find nothing, each to its end: the wall time of one, and the CPU time of all
// (fewer trials of the large files). A keyword graded uncertain counts as nothing found: it is
// what such a file gives at best (a keyword whose bytes all differ from the right one's in
// bit 7 can make a file of zeros and noise read as text in a code page).
void nothing_to_find(int trials) {
  std::printf("\n== Nothing to find: the whole search (all processors)\n");
  const struct {
    const char* what;
    std::function<Bytes(std::uint32_t)> make;
    int trials;
  } cases[] = {
      {"random, 1000 B", [](std::uint32_t seed) { return noise(1000, seed); }, trials},
      {"random, 64 KiB", [](std::uint32_t seed) { return noise(64 << 10, seed); }, trials},
      {"random, 1 MiB", [](std::uint32_t seed) { return noise(1 << 20, seed); },
       std::min(trials, 5)},
      {"a database's pages, 8 MiB",
       [](std::uint32_t seed) {
         return samples::encipher(database_like(8 << 20, seed), samples::random_keyword(seed));
       },
       std::min(trials, 5)},
  };
  for (const auto& c : cases) {
    Figures f;
    const double cpu = cpu_seconds();
    for (int t = 0; t < c.trials; ++t) {
      const Bytes cipher = c.make(1000 + static_cast<std::uint32_t>(t));
      const auto start = std::chrono::steady_clock::now();
      const Result result = recover(cipher, {});
      f.seconds.push_back(seconds_since(start));
      f.exact += result.candidates.empty() || result.candidates[0].grade == Grade::kUncertain;
    }
    report(std::string(c.what) + " (none found)", c.trials, f, "s");
    std::printf("%34s %6.2f s CPU a search\n", "", (cpu_seconds() - cpu) / c.trials);
  }
}

// The growth of the resident set over one search, measured in a child of its own so that each
// case starts from the same peak.
void memory_of_large_files() {
  std::printf("\n== Memory: peak resident set of one search, files read through a Source\n");
  for (std::uint64_t mib : {32u, 200u}) {
    for (unsigned threads : {1u, 0u}) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        const samples::LargeText source(mib << 20, "2468ACE0");
        Options options;
        options.threads = threads;
        const auto start = std::chrono::steady_clock::now();
        const Result result = recover(source, options);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%3llu MiB of text, %-9s %6.1f MiB peak  %5.2f s  %s\n",
                    static_cast<unsigned long long>(mib), threads == 1 ? "1 core" : "all cores",
                    static_cast<double>(u.ru_maxrss) / 1024, seconds_since(start),
                    result.candidates.empty() ? "not found" : result.candidates[0].keyword.c_str());
        std::fflush(stdout);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
    }
  }
}

// From the flag set (by a thread of its own, as a phase begins) to the search's end.
void cancel_latency() {
  std::printf("\n== Cancel: from the flag set to the search's end\n");
  const Bytes scan = noise(64 << 10, 5);
  const Bytes checks = samples::encipher(database_like(8 << 20, 6), "7C3A9E01");
  const struct {
    const char* what;
    const Bytes& cipher;
    const char* phase;
  } cases[] = {
      {"in the scan for text", scan, "text: scanning"},
      {"while checking a database's keywords", checks, "checking"},
  };
  for (const auto& c : cases) {
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point set;
    std::jthread setter;
    Options options;
    options.cancel = &cancel;
    options.phase = [&](std::string_view name) {
      if (name.substr(0, std::strlen(c.phase)) == c.phase && !setter.joinable())
        setter = std::jthread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          set = std::chrono::steady_clock::now();
          cancel = true;
        });
    };
    const Result result = recover(c.cipher, options);
    const auto end = std::chrono::steady_clock::now();
    setter.join();
    std::printf("%-40s %7.1f ms%s\n", c.what,
                1e3 * std::chrono::duration<double>(end - set).count(),
                result.cancelled ? "" : "  (ended before the flag was set)");
  }
}

bool first_keywords() {
  std::printf("\n== A keyword carried from another file, tried first (one core)\n");
  bool all_found = true;
  for (std::size_t size : {std::size_t{4} << 10, std::size_t{1} << 20}) {
    const Bytes cipher = samples::encipher(samples::text(TextKind::kDos, size, 7), "600DCAFE");
    Options options;
    options.threads = 1;
    options.first = {schedule_of("00000000"), schedule_of("600DCAFE")};
    const int runs = 50;
    const auto start = std::chrono::steady_clock::now();
    bool found = true;
    for (int r = 0; r < runs; ++r)
      found = found && !recover(cipher, options).candidates.empty();
    std::printf("text of %7zu B, 2 keywords tried    %8.3f ms a file%s\n", size,
                1e3 * seconds_since(start) / runs, found ? "" : "  NOT FOUND");
    all_found = all_found && found;
  }
  return all_found;
}

// For short texts the right keyword's margin is thin: how often the first keyword is right,
// and the grades given to right and wrong ones.
bool grades_by_size(int trials) {
  std::printf(
      "\n== Grades of the first keyword on the project's texts (right: deciphers exactly)\n");
  std::printf("%8s %7s %7s %9s %9s %9s %13s\n", "bytes", "trials", "found", "right", "likely",
              "uncertain", "wrong likely");
  bool honest = true;
  for (std::size_t size : {48u, 66u, 100u, 150u, 200u, 300u, 1000u, 4000u}) {
    int found = 0, right = 0, likely = 0, uncertain = 0, wrong_likely = 0;
    for (int t = 0; t < trials; ++t) {
      const auto seed = static_cast<std::uint32_t>(3000 + t);
      const Bytes plain = samples::text(t % 2 ? TextKind::kDos : TextKind::kEnglish, size, seed);
      const Bytes cipher = samples::encipher(plain, samples::random_keyword(seed));
      const Result result = recover(cipher, {});
      if (result.candidates.empty())
        continue;
      ++found;
      const bool exact = decipher(cipher, result.candidates[0].schedule) == plain;
      const Grade g = result.candidates[0].grade;
      right += exact ? 1 : 0;
      likely += g == Grade::kLikely ? 1 : 0;
      uncertain += g == Grade::kUncertain ? 1 : 0;
      wrong_likely += !exact && g != Grade::kUncertain ? 1 : 0;
    }
    std::printf("%8zu %7d %7d %9d %9d %9d %13d\n", size, trials, found, right, likely, uncertain,
                wrong_likely);
    honest = honest && wrong_likely == 0;
  }
  return honest;
}

bool texts_by_kind(int trials) {
  bool all_found = true;
  std::printf("== Cipher text only: text (all processors, then one)\n");
  const struct {
    TextKind kind;
    const char* name;
    std::size_t size;
  } texts[] = {{TextKind::kEnglish, "English", 200},
               {TextKind::kEnglish, "English", 1024},
               {TextKind::kEnglish, "English", 10240},
               {TextKind::kDos, "DOS CR LF", 200},
               {TextKind::kDos, "DOS CR LF", 1024},
               {TextKind::kDos, "DOS CR LF", 10240},
               {TextKind::kDosBoxed, "DOS banners, accents", 2048}};
  for (unsigned threads : {0u, 1u}) {
    for (const auto& t : texts) {
      const std::string what = std::string(t.name) + ", " + std::to_string(t.size) + " B" +
                               (threads == 1 ? ", 1 core" : "");
      const auto f = run(
          trials, [&](std::uint32_t seed) { return samples::text(t.kind, t.size, seed); },
          [&](const Bytes&, std::uint32_t) {
            Options o;
            o.threads = threads;
            return o;
          });
      all_found = report(what, trials, f, "s") && all_found;
    }
  }
  return all_found;
}

bool other_texts(int trials) {
  bool all_found = true;
  std::printf("\n== Cipher text only: other kinds of text (all processors)\n");
  const auto seq = [](std::uint32_t seed) {
    std::string s;
    for (std::uint32_t i = seed; i < seed + 2000; ++i)
      s += std::to_string(i) + "\n";
    return Bytes(s.begin(), s.end());
  };
  // Each byte of the text widened to UTF-16 LE: every other byte zero.
  const auto utf16 = [](std::uint32_t seed) {
    Bytes out;
    for (std::uint8_t b : samples::text(TextKind::kEnglish, 1500, seed)) {
      out.push_back(b);
      out.push_back(0);
    }
    return out;
  };
  const auto none = [](const Bytes&, std::uint32_t) { return Options{}; };
  all_found = report("seq output, 10 KB", trials, run(trials, seq, none), "s") && all_found;
  all_found = report("UTF-16 LE, 3000 B", trials, run(trials, utf16, none), "s") && all_found;
  return all_found;
}

bool types_by_signature(int trials) {
  bool all_found = true;
  std::printf("\n== File types by their signatures (all processors)\n");
  for (FileType type : kAllTypes) {
    if (type == FileType::kText || samples::of_type(type, 1).empty())
      continue;
    const auto f = run(
        trials, [&](std::uint32_t seed) { return samples::of_type(type, seed); },
        [](const Bytes&, std::uint32_t) { return Options{}; });
    all_found = report(std::string(type_name(type)), trials, f, "s") && all_found;
  }
  return all_found;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  bool all_found = texts_by_kind(trials);
  all_found = other_texts(trials) && all_found;
  nothing_to_find(trials);
  all_found = types_by_signature(trials) && all_found;
  if (const char* dir = std::getenv("TARNWELL_REAL_FILES"))
    run_real_files(dir, trials);
  all_found = run_known(trials) && all_found;
  memory_of_large_files();
  cancel_latency();
  all_found = first_keywords() && all_found;
  all_found = grades_by_size(trials) && all_found;
  return all_found ? 0 : 1;
}
