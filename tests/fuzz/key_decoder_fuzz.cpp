// The terminal key decoder. Any bytes at any pace must decode without a fault into valid PC
// keys, at most one per byte, with the Esc deadline kept as promised; the keys must not depend
// on how the bytes were split into reads as long as no pause reaches the Esc timeout. Keys
// written as a terminal sends them (plain bytes, CSI, SS3 and Linux console sequences, keypad,
// UTF-8 of the code page's characters, replies that are no keys) must decode back to themselves
// however they are cut and paced.
//
// Input: the first byte chooses. Odd: raw bytes, where 0xFF X is a pause of X milliseconds.
// Even: pairs of a key number (into the table below) and a pace byte: bit 7 sends the key's
// bytes one by one, 2 ms apart; bit 6 adds 256 to the key number; bits 0-5 are the pause after
// the key in milliseconds.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/cp437.h"
#include "platform/keys.h"

using namespace tarnwell::platform;
using std::chrono::milliseconds;
using TimePoint = KeyDecoder::TimePoint;

namespace {

constexpr std::uint8_t kPause = 0xFF;
constexpr Key kEsc{27, 1};
const TimePoint kStart = TimePoint{} + std::chrono::hours(1);

bool valid_extended(std::uint8_t s) {
  switch (s) {
    case 3:   // Ctrl+@, the NUL byte
    case 15:  // Shift+Tab
    case scan::kHome:
    case scan::kUp:
    case scan::kPgUp:
    case scan::kLeft:
    case scan::kRight:
    case scan::kEnd:
    case scan::kDown:
    case scan::kPgDn:
    case scan::kIns:
    case scan::kDel:
    case scan::kF11:
    case scan::kF12:
      return true;
    default:
      return s >= scan::kF1 && s <= scan::kF10;
  }
}

// A key the PC keyboard could deliver: an extended key the decoder knows, an ASCII key with the
// scan code of its byte, or a code page character above 127 without one.
void check_valid(Key key) {
  if (key.ch == 0) {
    check(valid_extended(key.scan));
  } else if (key.ch < 128) {
    const std::optional<Key> as_byte = key_for_byte(key.ch);
    check(as_byte.has_value() && *as_byte == key);
  } else {
    check(key.scan == 0);
    check(cp437_from_unicode(cp437_text_char(key.ch)) == key.ch);
  }
}

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (const std::optional<Key> key = decoder.next())
    keys.push_back(*key);
}

// One read: bytes and the pause before them.
struct Read {
  milliseconds pause{0};
  std::string bytes;
};

std::vector<Read> raw_reads(std::string_view input) {
  std::vector<Read> reads(1);
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(input[i]);
    if (b == kPause && i + 1 < input.size()) {
      reads.push_back(Read{milliseconds(static_cast<std::uint8_t>(input[++i])), {}});
    } else {
      reads.back().bytes.push_back(static_cast<char>(b));
    }
  }
  return reads;
}

// Feeds the reads, checking the deadline at every pause, and returns all keys after the end of
// input. `byte_by_byte` feeds every byte on its own at the time of its read.
std::vector<Key> decode(const std::vector<Read>& reads, bool byte_by_byte) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  TimePoint now = kStart;
  std::size_t fed = 0;
  for (const Read& r : reads) {
    now += r.pause;
    const std::optional<TimePoint> due = decoder.deadline();
    drain(decoder, keys);
    const std::size_t before = keys.size();
    decoder.tick(now);
    drain(decoder, keys);
    if (!due) {
      check(keys.size() == before);  // nothing waits, so nothing comes out
    } else if (now < *due) {
      check(keys.size() == before && decoder.deadline() == due);
    } else {
      check(!decoder.deadline());
    }
    if (byte_by_byte) {
      for (const char c : r.bytes)
        decoder.feed(std::string_view(&c, 1), now);
    } else {
      decoder.feed(r.bytes, now);
    }
    fed += r.bytes.size();
    const std::optional<TimePoint> d = decoder.deadline();
    if (d && !r.bytes.empty())
      check(*d == now + KeyDecoder::kEscTimeout);
    drain(decoder, keys);
    check(keys.size() <= fed);
  }
  decoder.flush();
  check(!decoder.deadline());
  drain(decoder, keys);
  check(keys.size() <= fed);
  return keys;
}

void fuzz_raw(std::string_view input) {
  std::vector<Read> reads = raw_reads(input);
  const std::vector<Key> keys = decode(reads, false);
  for (const Key k : keys)
    check_valid(k);
  check(decode(reads, true) == keys);

  // Pauses shorter than the timeout between the bytes join the reads into one stream: the
  // same keys as all the bytes in one read.
  std::vector<Read> paced;
  std::string all;
  for (const Read& r : reads) {
    if (r.bytes.empty())
      continue;
    paced.push_back(Read{milliseconds(r.pause.count() % KeyDecoder::kEscTimeout.count()), r.bytes});
    all += r.bytes;
  }
  check(decode({Read{milliseconds(0), all}}, false) == decode(paced, false));
}

// A key as a terminal sends it, and what it decodes to (nothing for replies).
struct Sent {
  std::string bytes;
  std::vector<Key> keys;
};

std::vector<Sent> sent_keys() {
  std::vector<Sent> table;
  auto ext = [](std::uint8_t s) { return std::vector<Key>{Key{0, s}}; };
  for (int b = 0; b < 128; ++b) {
    if (b != 0x1B)
      table.push_back({std::string(1, static_cast<char>(b)), {*key_for_byte(b)}});
  }
  table.push_back({"\x1b", {kEsc}});
  const std::pair<char, std::uint8_t> letters[] = {
      {'A', scan::kUp},     {'B', scan::kDown},  {'C', scan::kRight}, {'D', scan::kLeft},
      {'H', scan::kHome},   {'F', scan::kEnd},   {'P', scan::kF1},    {'Q', scan::kF1 + 1},
      {'R', scan::kF1 + 2}, {'S', scan::kF1 + 3}};
  for (const auto& [letter, s] : letters) {
    table.push_back({std::string("\x1b[") + letter, ext(s)});
    table.push_back({std::string("\x1bO") + letter, ext(s)});
    table.push_back({std::string("\x1b[1;5") + letter, ext(s)});  // with Ctrl
  }
  const std::pair<const char*, std::uint8_t> tilde[] = {
      {"1", scan::kHome},    {"2", scan::kIns},     {"3", scan::kDel},     {"4", scan::kEnd},
      {"5", scan::kPgUp},    {"6", scan::kPgDn},    {"7", scan::kHome},    {"8", scan::kEnd},
      {"11", scan::kF1},     {"12", scan::kF1 + 1}, {"13", scan::kF1 + 2}, {"14", scan::kF1 + 3},
      {"15", scan::kF1 + 4}, {"17", scan::kF1 + 5}, {"18", scan::kF1 + 6}, {"19", scan::kF1 + 7},
      {"20", scan::kF1 + 8}, {"21", scan::kF10},    {"23", scan::kF11},    {"24", scan::kF12},
      {"3;2", scan::kDel}};
  for (const auto& [number, s] : tilde)
    table.push_back({std::string("\x1b[") + number + "~", ext(s)});
  for (char c = 'A'; c <= 'E'; ++c)
    table.push_back(
        {std::string("\x1b[[") + c, ext(static_cast<std::uint8_t>(scan::kF1 + c - 'A'))});
  table.push_back({"\x1b[Z", ext(15)});
  table.push_back({"\x1bOM", {*key_for_byte('\r')}});
  table.push_back({"\x1bOX", {*key_for_byte('=')}});
  const std::string keypad = "*+,-./0123456789";
  for (std::size_t i = 0; i < keypad.size(); ++i) {
    table.push_back({std::string("\x1bO") + static_cast<char>('j' + i),
                     {*key_for_byte(static_cast<std::uint8_t>(keypad[i]))}});
  }
  // Replies the terminal sends on its own: device attributes, a mouse report.
  table.push_back({"\x1b[?1;2c", {}});
  table.push_back({"\x1b[<0;10;5M", {}});
  for (int code = 128; code < 256; ++code) {
    std::string utf8;
    append_utf8(utf8, cp437_text_char(static_cast<std::uint8_t>(code)));
    table.push_back({utf8, {Key{static_cast<std::uint8_t>(code), 0}}});
  }
  return table;
}

void fuzz_sent(std::string_view input) {
  static const std::vector<Sent> table = sent_keys();
  std::vector<Read> reads(1);
  std::vector<Key> expected;
  for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
    const auto pace = static_cast<std::uint8_t>(input[i + 1]);
    const std::size_t number = static_cast<std::uint8_t>(input[i]) + ((pace & 0x40) << 2);
    const Sent& sent = table[number % table.size()];
    if ((pace & 0x80) != 0) {
      for (std::size_t j = 0; j < sent.bytes.size(); ++j)
        reads.push_back(Read{milliseconds(j == 0 ? 0 : 2), sent.bytes.substr(j, 1)});
    } else {
      reads.back().bytes += sent.bytes;
    }
    milliseconds pause(pace & 0x3F);
    // A lone Esc joins a following "[" or "O" into a sequence unless the timeout passes.
    if (sent.bytes == "\x1b" && pause < KeyDecoder::kEscTimeout)
      pause = KeyDecoder::kEscTimeout;
    reads.push_back(Read{pause, {}});
    expected.insert(expected.end(), sent.keys.begin(), sent.keys.end());
  }
  check(decode(reads, false) == expected);
  check(decode(reads, true) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) != 0) {
    fuzz_raw(input);
  } else {
    fuzz_sent(input);
  }
  return 0;
}
