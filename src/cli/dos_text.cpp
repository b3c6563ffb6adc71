#include "cli/dos_text.h"

#include <string_view>

#include "platform/cp437.h"

namespace tarnwell::cli {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

void DosText::put(std::uint8_t byte, std::vector<std::uint8_t>& out) const {
  if (utf8_ || byte < 0x80) {
    out.push_back(byte);
    return;
  }
  std::string text;
  platform::append_utf8(text, platform::cp437_text_char(byte));
  out.insert(out.end(), text.begin(), text.end());
}

void DosText::convert(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out) {
  for (const std::uint8_t byte : chunk) {
    if (held_ == kCr && byte == kLf) {
      held_ = 0;
      out.push_back(kLf);
      continue;
    }
    if (held_ != 0)
      put(held_, out);  // a CR alone, or a ^Z that was not the last byte: kept as they are
    held_ = 0;
    if (byte == kCr || byte == kCtrlZ)
      held_ = byte;
    else
      put(byte, out);
  }
}

void DosText::finish(std::vector<std::uint8_t>& out) {
  if (held_ == kCr)
    put(held_, out);
  held_ = 0;  // a ^Z last of all is the DOS end of text: dropped
}

void Utf8Check::feed(std::span<const std::uint8_t> bytes) {
  if (!valid_)
    return;
  carry_.append(bytes.begin(), bytes.end());
  const std::string_view text(carry_);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = platform::utf8_lead_length(static_cast<std::uint8_t>(text[pos]));
    if (length == 0) {
      valid_ = false;
      return;
    }
    if (pos + length > text.size())
      break;  // the rest of the sequence comes with the next piece
    if (!platform::decode_utf8(text, pos)) {
      valid_ = false;
      return;
    }
  }
  carry_.erase(0, pos);
}

}  // namespace tarnwell::cli
