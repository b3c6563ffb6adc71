// The installed interface (tarnwell/tarnwell.h) over the cipher core.
#include <algorithm>
#include <stdexcept>

#include "cipher/core.h"
#include "tarnwell/tarnwell.h"

namespace tarnwell {
inline namespace v1 {

struct Key::Schedule {
  // Built in place, so that no temporary copy of the schedule is left unwiped.
  explicit Schedule(std::string_view keyword) : ks(cipher::schedule_for(keyword)) {}
  Schedule(const Schedule&) = default;
  // Each copy owns its own schedule and wipes it when it goes, so wiping one leaves the others
  // usable.
  ~Schedule() { cipher::wipe(ks); }
  cipher::KeySchedule ks;
};

Version version() noexcept {
  return {TARNWELL_VERSION_MAJOR, TARNWELL_VERSION_MINOR, TARNWELL_VERSION_PATCH};
}

const char* version_string() noexcept {
  return TARNWELL_VERSION_STRING;
}

Key::Key(std::string_view keyword) {
  const cipher::KeywordCharacters chars(keyword);
  if (!chars.long_enough())
    throw std::invalid_argument("tarnwell::Key: the keyword has fewer than 8 characters");
  schedule_ = std::make_unique<Schedule>(chars.view());
}

Key::Key(const Key& other)
    : schedule_(other.schedule_ ? std::make_unique<Schedule>(*other.schedule_) : nullptr) {}

Key& Key::operator=(const Key& other) {
  // The copy is complete before it is moved in, so a failed allocation leaves this key as it was;
  // the move then destroys, and so wipes, the old schedule.
  if (this != &other)
    *this = Key(other);
  return *this;
}

Key::Key(Key&& other) noexcept = default;
Key& Key::operator=(Key&& other) noexcept = default;
Key::~Key() = default;

std::array<std::uint8_t, 256> Key::table() const {
  if (!schedule_)
    throw std::logic_error("tarnwell::Key: used after being moved from");
  std::array<std::uint8_t, 256> entries;
  // The table counts from 1, so entries[0] is rndtab[1] and entries[255] is rndtab[256]; rndtab[0]
  // is left out.
  std::copy_n(schedule_->ks.rndtab.begin() + 1, entries.size(), entries.begin());
  return entries;
}

void transform(const Key& key, std::uint64_t offset, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out) {
  if (!key.schedule_)
    throw std::logic_error("tarnwell::transform: the key was moved from");
  // Checked here because the engine takes its length from the input alone and writes that many
  // bytes.
  if (in.size() != out.size())
    throw std::invalid_argument("tarnwell::transform: input and output differ in size");
  cipher::transform_at(key.schedule_->ks, offset, in, out);
}

}  // namespace v1
}  // namespace tarnwell
