// The keyword search against its goals: for each kind of file, 20 random keywords; how many
// were found exactly (the first keyword deciphers the file byte for byte), and the median and
// the slowest wall time of one search, on all processors and on one.
//
//   tarnwell_recover_bench [trials]      (default 20)
//
// With TARNWELL_REAL_FILES naming a folder (tests/recover/real_files.sh fills one with files
// other programs made, of each kind), each of its files too.
//
// Exits with status 1 when a trial did not find its keyword.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "recover/recover.h"
#include "support/recover_samples.h"

namespace {

using namespace tarnwell::recover;
using samples::Bytes;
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

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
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

  std::printf("\n== Nothing to find: random bytes, the whole search (all processors)\n");
  for (std::size_t size : {std::size_t{1000}, std::size_t{65536}}) {
    Figures f;
    for (int t = 0; t < trials; ++t) {
      Bytes noise(size);
      std::uint32_t x = 1000 + static_cast<std::uint32_t>(t);
      for (auto& b : noise) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
      }
      const auto start = std::chrono::steady_clock::now();
      const Result result = recover(noise, {});
      f.seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      f.exact += result.candidates.empty() ? 1 : 0;
    }
    report("random, " + std::to_string(size) + " B (none found)", trials, f, "s");
  }

  std::printf("\n== File types by their signatures (all processors)\n");
  for (FileType type : kAllTypes) {
    if (type == FileType::kText || samples::of_type(type, 1).empty())
      continue;
    const auto f = run(
        trials, [&](std::uint32_t seed) { return samples::of_type(type, seed); },
        [](const Bytes&, std::uint32_t) { return Options{}; });
    all_found = report(std::string(type_name(type)), trials, f, "s") && all_found;
  }

  if (const char* dir = std::getenv("TARNWELL_REAL_FILES"))
    run_real_files(dir, trials);

  all_found = run_known(trials) && all_found;
  return all_found ? 0 : 1;
}
