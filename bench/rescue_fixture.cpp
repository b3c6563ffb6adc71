// The folders bench/rescue.sh rescues, each file beside its plain original:
//
//   tarnwell_rescue_fixture texts DIR COUNT SEED   COUNT texts of 0.5-20 KiB, one keyword
//   tarnwell_rescue_fixture mixed DIR COUNT SEED   COUNT files of every kind, each its own keyword
//   tarnwell_rescue_fixture big DIR MIB SEED       one text of MIB MiB
//
// The enciphered files go to DIR/enc (in folders of 100), their originals to the same names
// under DIR/plain. Prints the keyword of a folder under one keyword.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/recover_samples.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwell::recover;
using samples::Bytes;
using samples::TextKind;

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void pair(const fs::path& dir, const std::string& name, const Bytes& plain,
          const std::string& keyword) {
  write(dir / "plain" / name, plain);
  write(dir / "enc" / name, samples::encipher(plain, keyword));
}

std::string folder_of(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "d%03d", i / 100);
  return name;
}

void texts(const fs::path& dir, int count, std::uint32_t seed) {
  const std::string keyword = samples::random_keyword(seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> size(512, 20 << 10);
  const TextKind kinds[] = {TextKind::kEnglish, TextKind::kDos, TextKind::kDosBoxed};
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05d.txt", i);
    const auto s = static_cast<std::uint32_t>(seed * 100003u + static_cast<unsigned>(i));
    pair(dir, folder_of(i) + name, samples::text(kinds[i % 3], size(rng), s), keyword);
  }
  std::printf("%s\n", keyword.c_str());
}

void mixed(const fs::path& dir, int count, std::uint32_t seed) {
  struct Kind {
    const char* name;
    std::function<Bytes(std::uint32_t)> make;
  };
  const Kind kinds[] = {
      {"english-1k", [](std::uint32_t s) { return samples::text(TextKind::kEnglish, 1024, s); }},
      {"english-16k",
       [](std::uint32_t s) { return samples::text(TextKind::kEnglish, 16 << 10, s); }},
      {"dos-4k", [](std::uint32_t s) { return samples::text(TextKind::kDos, 4096, s); }},
      {"dos-boxed-2k", [](std::uint32_t s) { return samples::text(TextKind::kDosBoxed, 2048, s); }},
      {"pdf", samples::pdf},
      {"zip", samples::zip},
      {"png", samples::png},
      {"gif", samples::gif},
      {"jpeg", samples::jpeg},
      {"elf", samples::elf},
      {"pe", samples::pe},
      {"dbf", samples::dbf},
  };
  const int n = static_cast<int>(std::size(kinds));
  for (int i = 0; i < count; ++i) {
    const Kind& kind = kinds[i % n];
    const auto s = static_cast<std::uint32_t>(seed * 1009u + static_cast<unsigned>(i));
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.bin", kind.name, i);
    pair(dir, name, kind.make(s), samples::random_keyword(s));
  }
}

void big(const fs::path& dir, int mib, std::uint32_t seed) {
  const Bytes chunk = samples::text(TextKind::kDos, 1 << 20, seed);
  Bytes plain;
  plain.reserve(static_cast<std::size_t>(mib) << 20);
  for (int i = 0; i < mib; ++i)
    plain.insert(plain.end(), chunk.begin(), chunk.end());
  const std::string keyword = samples::random_keyword(seed);
  pair(dir, "big.txt", plain, keyword);
  std::printf("%s\n", keyword.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s texts|mixed|big DIR COUNT SEED\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  const fs::path dir = argv[2];
  const int count = std::atoi(argv[3]);
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  if (what == "texts")
    texts(dir, count, seed);
  else if (what == "mixed")
    mixed(dir, count, seed);
  else if (what == "big")
    big(dir, count, seed);
  else
    return 2;
  return 0;
}
