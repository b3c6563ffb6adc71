// The cipher's known answers, read from the files in tests/vectors that a second statement of
// the cipher wrote (tests/vectors/gen_vectors.c), so that no expected value here comes from the
// code under test.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwell::cipher::known {

struct Schedule {
  std::string keyword;
  std::array<int, 4> codes{};
  std::array<int, 3> loop_pointers{};
  int seed = -1;
  std::vector<int> table;               // entries 1 to 256
  std::vector<std::uint8_t> keystream;  // the first bytes after a restart
};

inline std::vector<std::string> lines_of(const std::string& name) {
  std::ifstream in(std::string(TARNWELL_VECTORS_DIR) + "/" + name);
  if (!in)
    throw std::runtime_error("cannot read tests/vectors/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

inline std::vector<std::uint8_t> hex_bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// schedules.txt: one block per keyword, each line a field name and its values.
inline std::vector<Schedule> schedules() {
  std::vector<Schedule> all;
  for (const std::string& line : lines_of("schedules.txt")) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "keyword") {
      const auto open = line.find('"'), close = line.rfind('"');
      all.push_back({});
      all.back().keyword = line.substr(open + 1, close - open - 1);
    } else if (all.empty()) {
      continue;  // the heading
    } else if (name == "codes") {
      for (int& c : all.back().codes)
        fields >> c;
    } else if (name == "loop_pointers") {
      for (int& p : all.back().loop_pointers)
        fields >> p;
    } else if (name == "seed") {
      fields >> all.back().seed;
    } else if (name == "table") {
      for (int v; fields >> v;)
        all.back().table.push_back(v);
    } else if (name == "keystream") {
      std::size_t offset = 0;
      std::string hex;
      fields >> offset >> hex;
      if (offset != all.back().keystream.size())
        throw std::runtime_error("schedules.txt: keystream lines out of order");
      const auto bytes = hex_bytes(hex);
      all.back().keystream.insert(all.back().keystream.end(), bytes.begin(), bytes.end());
    }
  }
  return all;
}

}  // namespace tarnwell::cipher::known
