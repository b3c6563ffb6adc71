// Turns the bytes a terminal sends for its keys into PC keys (character code, scan code).
//
// Terminals send most keys as one byte and the cursor and function keys as escape sequences
// (CSI "Esc [", SS3 "Esc O", the Linux console's "Esc [ ["); the Esc key itself sends a lone
// Esc byte. The two are told apart by time: an Esc that is not followed by more of a sequence
// within kEscTimeout is the Esc key. The decoder never reads a clock of its own; every byte
// comes with the time it was read, and tick() lets time pass, so its timing is tested without
// sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/secret.h"

namespace tarnwell::platform {

class KeyDecoder {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // How long an Esc may wait for the rest of a sequence before it counts as the Esc key.
  static constexpr std::chrono::milliseconds kEscTimeout{25};

  // Takes bytes read at `now`. Complete keys become available through next().
  void feed(std::string_view bytes, TimePoint now);

  // Lets time pass: an Esc or an unfinished sequence that has waited kEscTimeout since its
  // last byte comes out as keys.
  void tick(TimePoint now);

  // The input has ended: whatever is pending comes out now.
  void flush();

  // The oldest decoded key, if any.
  std::optional<Key> next();

  // When tick() must run for a pending Esc to come out; nullopt when nothing is pending.
  std::optional<TimePoint> deadline() const;

  // Bytes from 128 up are read as UTF-8 unless this is set: for a terminal whose character set
  // has one byte per character, each such byte is the character `single_byte` gives (nullopt:
  // none). Either way a character the code page has becomes its code; the rest is dropped.
  using ByteCharacter = std::optional<char32_t> (*)(std::uint8_t);
  void read_single_bytes(ByteCharacter single_byte) { single_byte_ = single_byte; }

 private:
  void take(std::uint8_t byte);
  void take_fresh(std::uint8_t byte);
  void take_in_sequence(std::uint8_t byte);
  void take_in_utf8(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void give_up_sequence();
  void emit(Key key) { keys_.push_back(key); }
  void emit_character(char32_t ch);
  void emit_extended(std::uint8_t scan) { keys_.push_back(Key{0, scan}); }

  // Bytes of an unfinished escape sequence (starting with Esc) or UTF-8 character.
  platform::SecretString pending_;
  // A sequence too long to be one we know: its bytes are dropped up to its final byte.
  bool overlong_ = false;
  std::size_t utf8_length_ = 0;
  ByteCharacter single_byte_ = nullptr;
  TimePoint last_byte_{};
  WipingQueue<Key> keys_;
};

// The key a single byte stands for (Enter, Backspace, Tab, Esc, Ctrl+letter, ASCII), with the
// scan code of the US keyboard; nullopt for bytes that start a sequence or are not ASCII.
std::optional<Key> key_for_byte(std::uint8_t byte);

}  // namespace tarnwell::platform
