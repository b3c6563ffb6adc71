// libmagic's name for a deciphered file: what kind of ZIP or compound document it is, and a
// second opinion on kinds whose structure says little. One cookie for the process, loaded on
// first use and shared under a lock: its database is some 8 MB, and a name is asked for only
// once a file has passed its own check.
#include <magic.h>

#include <mutex>

#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

class Magic {
 public:
  Magic() : cookie_(magic_open(MAGIC_NONE | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF)) {
    if (cookie_ != nullptr && magic_load(cookie_, nullptr) != 0) {
      magic_close(cookie_);
      cookie_ = nullptr;
    }
  }
  ~Magic() {
    if (cookie_ != nullptr)
      magic_close(cookie_);
  }
  Magic(const Magic&) = delete;
  Magic& operator=(const Magic&) = delete;

  bool loaded() const { return cookie_ != nullptr; }

  std::optional<std::string> name(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(mutex_);
    if (cookie_ == nullptr)
      return std::nullopt;
    const char* text = magic_buffer(cookie_, bytes.data(), bytes.size());
    if (text == nullptr)
      return std::nullopt;
    std::string name(text);
    if (name == "data" || name.empty())
      return std::nullopt;
    return name;
  }

 private:
  std::mutex mutex_;
  magic_t cookie_;
};

Magic& the_magic() {
  static Magic magic;
  return magic;
}

}  // namespace

bool magic_available() {
  return the_magic().loaded();
}

std::optional<std::string> magic_name(std::span<const std::uint8_t> bytes) {
  Magic& magic = the_magic();
  // libmagic reads no further than its own limit into a file; the head is all it needs.
  constexpr std::size_t kLook = 1 << 20;
  return magic.name(bytes.first(std::min(bytes.size(), kLook)));
}

}  // namespace tarnwell::recover::detail
