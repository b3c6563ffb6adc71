// DOS text made readable on the way out (--dos-text): code page 437 as UTF-8, CR LF as LF, and
// the ^Z that ended a DOS text file dropped. A text that is UTF-8 already keeps its characters:
// read as code page 437 it would come out garbled.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/job.h"

namespace tarnwell::cli {

class DosText : public job::Rewrite {
 public:
  // `utf8`: the text is UTF-8 already, and only its line ends and final ^Z change.
  explicit DosText(bool utf8) : utf8_(utf8) {}

  void convert(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out) override;
  void finish(std::vector<std::uint8_t>& out) override;

 private:
  void put(std::uint8_t byte, std::vector<std::uint8_t>& out) const;

  bool utf8_;
  // A CR that a LF may follow, or a ^Z that may be the last byte; 0 when none is held.
  std::uint8_t held_ = 0;
};

// Whether bytes given in pieces are UTF-8 throughout, every sequence whole and well formed.
class Utf8Check {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  bool valid() const { return valid_ && carry_.empty(); }

 private:
  std::string carry_;  // the start of a sequence that the next piece goes on with
  bool valid_ = true;
};

}  // namespace tarnwell::cli
