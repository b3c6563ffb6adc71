#include "platform/keys.h"

#include <array>

#include "platform/cp437.h"

namespace tarnwell::platform {
namespace {

using code::kEsc;
constexpr Key kEscKey{code::kEsc, 1};
constexpr Key kEnterKey{code::kEnter, 28};
constexpr Key kBackspaceKey{code::kBackspace, 14};
constexpr Key kTabKey{code::kTab, 15};
constexpr std::uint8_t kShiftTabScan = 15;  // Shift+Tab: an extended key on the PC

// Longest escape sequence kept; longer ones are none the decoder knows and are skipped.
constexpr std::size_t kMaxSequence = 32;

// Scan codes of the US keyboard for the printable ASCII characters, from 32 (blank) to 126.
constexpr std::array<std::uint8_t, 95> kPrintableScan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10,                          // 0-9
    39, 39, 51, 13, 52, 53, 3,                                       // :;<=>?@
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // N-Z
    26, 43, 27, 7,  12, 41,                                          // [\]^_`
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,              // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,              // n-z
    26, 43, 27, 41,                                                  // {|}~
};

// Scan code of the key that gives control code `byte` with Ctrl held (Ctrl+A is 1 ...).
std::uint8_t control_scan(std::uint8_t byte) {
  if (byte >= 1 && byte <= 26)
    return kPrintableScan['a' + byte - 1 - 32];
  switch (byte) {
    case 0:
      return 3;  // Ctrl+@ (Ctrl+2)
    case 28:
      return 43;  // Ctrl+backslash
    case 29:
      return 27;  // Ctrl+]
    case 30:
      return 7;  // Ctrl+^ (Ctrl+6)
    default:
      return 12;  // 31, Ctrl+_
  }
}

// The key of an extended sequence's number before "~" (vt220 and xterm style).
std::optional<std::uint8_t> tilde_scan(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + number - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + number - 17);  // F6-F10
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return std::nullopt;
  }
}

// The key of a sequence's final letter, shared by CSI and SS3 (cursor keys, Home, End, F1-F4).
std::optional<std::uint8_t> letter_scan(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return static_cast<std::uint8_t>(scan::kF1 + 1);
    case 'R':
      return static_cast<std::uint8_t>(scan::kF1 + 2);
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + 3);
    default:
      return std::nullopt;
  }
}

bool is_parameter(std::uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
bool is_final(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

}  // namespace

std::optional<Key> key_for_byte(std::uint8_t byte) {
  switch (byte) {
    case 13:
    case 10:
      return kEnterKey;
    case 8:
    case 127:
      return kBackspaceKey;
    case 9:
      return kTabKey;
    case kEsc:
      return kEscKey;
    default:
      break;
  }
  if (byte == 0)
    return Key{0, control_scan(0)};  // reads like an extended key, as on the PC
  if (byte < 32)
    return Key{byte, control_scan(byte)};
  if (byte < 127)
    return Key{byte, kPrintableScan[byte - 32]};
  return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes, TimePoint now) {
  for (const char c : bytes) {
    // An Esc that waited too long before this byte was the Esc key.
    tick(now);
    last_byte_ = now;
    take(static_cast<std::uint8_t>(c));
  }
}

void KeyDecoder::tick(TimePoint now) {
  if (!pending_.empty() && now - last_byte_ >= kEscTimeout)
    flush();
}

void KeyDecoder::flush() {
  if (pending_.empty())
    return;
  if (static_cast<std::uint8_t>(pending_[0]) == kEsc) {
    give_up_sequence();
  } else {
    pending_.wipe();  // half a UTF-8 character is nothing
  }
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty())
    return std::nullopt;
  const Key key = keys_.take_front();
  return key;
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::deadline() const {
  if (pending_.empty())
    return std::nullopt;
  return last_byte_ + kEscTimeout;
}

void KeyDecoder::take(std::uint8_t byte) {
  if (pending_.empty()) {
    take_fresh(byte);
  } else if (static_cast<std::uint8_t>(pending_[0]) == kEsc) {
    take_in_sequence(byte);
  } else {
    take_in_utf8(byte);
  }
}

void KeyDecoder::take_fresh(std::uint8_t byte) {
  if (byte == kEsc) {
    pending_.assign(1, static_cast<char>(byte));
    overlong_ = false;
    return;
  }
  if (byte >= 0x80 && single_byte_ != nullptr) {
    if (const auto ch = single_byte_(byte))
      emit_character(*ch);
    return;
  }
  if (byte >= 0x80) {
    utf8_length_ = utf8_lead_length(byte);
    if (utf8_length_ != 0)
      pending_.assign(1, static_cast<char>(byte));
    return;  // a byte that starts no character is dropped
  }
  emit(*key_for_byte(byte));
}

void KeyDecoder::take_in_sequence(std::uint8_t byte) {
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    // Esc before anything that starts no sequence (Alt+key, or Esc typed twice): the Esc key,
    // then the byte on its own.
    pending_.wipe();
    emit(kEscKey);
    take_fresh(byte);
    return;
  }
  const bool csi = pending_[1] == '[';
  if (csi && pending_ == "\x1b[[") {
    // The Linux console's F1-F5: Esc [ [ A to E.
    pending_.wipe();
    if (byte >= 'A' && byte <= 'E')
      emit_extended(static_cast<std::uint8_t>(scan::kF1 + byte - 'A'));
    return;
  }
  if (csi && byte == '[' && pending_.size() == 2) {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  if (is_parameter(byte)) {
    if (pending_.size() < kMaxSequence) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
    return;
  }
  if (is_final(byte)) {
    const bool skip = overlong_;
    if (!skip) {
      if (csi) {
        finish_csi(byte);
      } else {
        finish_ss3(byte);
      }
    }
    pending_.wipe();
    overlong_ = false;
    return;
  }
  // A control code or a non-ASCII byte inside a sequence: the sequence was broken off. The
  // byte still counts (a Ctrl+C must not be lost).
  pending_.wipe();
  overlong_ = false;
  take_fresh(byte);
}

void KeyDecoder::take_in_utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    pending_.wipe();
    take_fresh(byte);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() < utf8_length_)
    return;
  std::size_t pos = 0;
  const auto ch = decode_utf8(pending_, pos);
  pending_.wipe();
  if (!ch)
    return;
  emit_character(*ch);
}

void KeyDecoder::emit_character(char32_t ch) {
  // Characters the code page has become their code; the rest cannot be typed.
  const auto code = cp437_from_unicode(ch);
  if (code && *code >= 128)
    emit(Key{*code, 0});
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  const std::string_view params = std::string_view(pending_).substr(2);
  // Private sequences (Esc [ ? ..., Esc [ < ... for the mouse) are replies, not keys.
  if (!params.empty() && params[0] >= 0x3C && params[0] <= 0x3F)
    return;
  if (final_byte == '~') {
    int number = 0;
    for (const char c : params) {
      if (c < '0' || c > '9')
        break;  // modifiers after ";" do not matter
      number = number * 10 + (c - '0');
      if (number > 999)
        return;
    }
    if (const auto s = tilde_scan(number))
      emit_extended(*s);
    return;
  }
  if (final_byte == 'Z') {
    emit_extended(kShiftTabScan);
    return;
  }
  if (const auto s = letter_scan(final_byte))
    emit_extended(*s);
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  if (const auto s = letter_scan(final_byte)) {
    emit_extended(*s);
    return;
  }
  // The keypad in application mode: Esc O M is its Enter, Esc O j to y its symbols and digits.
  if (final_byte == 'M') {
    emit(kEnterKey);
  } else if (final_byte == 'X') {
    emit(*key_for_byte('='));
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    emit(*key_for_byte(static_cast<std::uint8_t>(kKeypad[final_byte - 'j'])));
  }
}

void KeyDecoder::give_up_sequence() {
  // What came after the Esc is ordinary typing: the Esc key, then the bytes one by one.
  const SecretString rest(pending_.view().substr(1));
  pending_.wipe();
  overlong_ = false;
  emit(kEscKey);
  for (const char c : rest)
    take_fresh(static_cast<std::uint8_t>(c));
}

}  // namespace tarnwell::platform
