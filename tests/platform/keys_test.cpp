// The key decoder: byte sequences to PC keys, and the timing that tells the Esc key from the
// start of a sequence, with time points handed in (no sleeping).
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnwell::platform {
namespace {

using std::chrono::milliseconds;
using TimePoint = KeyDecoder::TimePoint;

const TimePoint t0 = TimePoint{} + std::chrono::hours(1);

constexpr Key kEsc{27, 1};
constexpr Key kEnter{13, 28};
constexpr Key kBackspace{8, 14};
constexpr Key kTab{9, 15};

constexpr Key ext(std::uint8_t scan) {
  return Key{0, scan};
}

std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (const auto key = decoder.next())
    keys.push_back(*key);
  return keys;
}

std::string show(const std::vector<Key>& keys) {
  std::string out;
  for (const Key k : keys)
    out += std::to_string(k.ch) + "/" + std::to_string(k.scan) + " ";
  return out;
}

struct SequenceCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// Keeps the test names that ctest lists short.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class KeySequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, DecodeCompletelyWithoutWaiting) {
  const SequenceCase& c = GetParam();
  KeyDecoder decoder;
  decoder.feed(c.bytes, t0);
  EXPECT_EQ(show(drain(decoder)), show(c.keys));
  // Nothing may be left waiting for the Esc timeout.
  EXPECT_FALSE(decoder.deadline().has_value());
}

const std::uint8_t kF1 = scan::kF1;
constexpr std::uint8_t f(int n) {
  return static_cast<std::uint8_t>(scan::kF1 + n - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequences,
    ::testing::Values(
        // Single bytes.
        SequenceCase{"CarriageReturn", "\r", {kEnter}}, SequenceCase{"LineFeed", "\n", {kEnter}},
        SequenceCase{"Delete", "\x7f", {kBackspace}}, SequenceCase{"CtrlH", "\b", {kBackspace}},
        SequenceCase{"Tab", "\t", {kTab}}, SequenceCase{"CtrlC", "\x03", {Key{3, 46}}},
        SequenceCase{"CtrlA", "\x01", {Key{1, 30}}},
        SequenceCase{"CtrlAt", std::string(1, '\0'), {Key{0, 3}}},
        SequenceCase{"Letters", "aZ1 ", {Key{'a', 30}, Key{'Z', 44}, Key{'1', 2}, Key{' ', 57}}},
        // Cursor keys: CSI, SS3 and with modifiers (ignored).
        SequenceCase{"UpCsi", "\x1b[A", {ext(scan::kUp)}},
        SequenceCase{"DownCsi", "\x1b[B", {ext(scan::kDown)}},
        SequenceCase{"RightCsi", "\x1b[C", {ext(scan::kRight)}},
        SequenceCase{"LeftCsi", "\x1b[D", {ext(scan::kLeft)}},
        SequenceCase{"UpSs3", "\x1bOA", {ext(scan::kUp)}},
        SequenceCase{"LeftSs3", "\x1bOD", {ext(scan::kLeft)}},
        SequenceCase{"CtrlUp", "\x1b[1;5A", {ext(scan::kUp)}},
        SequenceCase{"HomeCsi", "\x1b[H", {ext(scan::kHome)}},
        SequenceCase{"EndCsi", "\x1b[F", {ext(scan::kEnd)}},
        SequenceCase{"HomeSs3", "\x1bOH", {ext(scan::kHome)}},
        SequenceCase{"EndSs3", "\x1bOF", {ext(scan::kEnd)}},
        // The vt220 keypad and its variants.
        SequenceCase{"HomeTilde", "\x1b[1~", {ext(scan::kHome)}},
        SequenceCase{"InsTilde", "\x1b[2~", {ext(scan::kIns)}},
        SequenceCase{"DelTilde", "\x1b[3~", {ext(scan::kDel)}},
        SequenceCase{"ShiftDel", "\x1b[3;2~", {ext(scan::kDel)}},
        SequenceCase{"EndTilde", "\x1b[4~", {ext(scan::kEnd)}},
        SequenceCase{"PgUp", "\x1b[5~", {ext(scan::kPgUp)}},
        SequenceCase{"PgDn", "\x1b[6~", {ext(scan::kPgDn)}},
        SequenceCase{"HomeRxvt", "\x1b[7~", {ext(scan::kHome)}},
        SequenceCase{"EndRxvt", "\x1b[8~", {ext(scan::kEnd)}},
        // Function keys.
        SequenceCase{
            "F1toF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(kF1), ext(f(2)), ext(f(3)), ext(f(4))}},
        SequenceCase{"F1Csi", "\x1b[1;2P", {ext(kF1)}},
        SequenceCase{"F1toF5Tilde",
                     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
                     {ext(f(1)), ext(f(2)), ext(f(3)), ext(f(4)), ext(f(5))}},
        SequenceCase{"F6toF10Tilde",
                     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                     {ext(f(6)), ext(f(7)), ext(f(8)), ext(f(9)), ext(scan::kF10)}},
        SequenceCase{"F11F12", "\x1b[23~\x1b[24~", {ext(scan::kF11), ext(scan::kF12)}},
        SequenceCase{"LinuxConsoleF1toF5",
                     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                     {ext(f(1)), ext(f(2)), ext(f(3)), ext(f(4)), ext(f(5))}},
        SequenceCase{"ShiftTab", "\x1b[Z", {ext(15)}},
        // The keypad in application mode.
        SequenceCase{"KeypadEnter", "\x1bOM", {kEnter}},
        SequenceCase{"KeypadDigitsAndPlus",
                     "\x1bOp\x1bOy\x1bOk",
                     {Key{'0', 11}, Key{'9', 10}, Key{'+', 13}}},
        // Sequences that are not keys are dropped whole, and what follows still counts.
        SequenceCase{"DeviceAttributesReply", "\x1b[?1;2cx", {Key{'x', 45}}},
        SequenceCase{"MouseReport", "\x1b[<0;3;4Mx", {Key{'x', 45}}},
        SequenceCase{"PasteMarks", "\x1b[200~\x1b[201~", {}},
        SequenceCase{"UnknownTilde", "\x1b[99~", {}},
        SequenceCase{"Overlong", "\x1b[" + std::string(40, '1') + "Ax", {Key{'x', 45}}},
        // Esc before a byte that starts no sequence: the Esc key and that byte.
        SequenceCase{"EscThenLetter", "\x1bx", {kEsc, Key{'x', 45}}},
        SequenceCase{"EscThenSequence", "\x1b\x1b[A", {kEsc, ext(scan::kUp)}},
        // A control code breaks a sequence off and still counts: Ctrl+C must never be lost.
        SequenceCase{"CtrlCInsideSequence", "\x1b[1\x03", {Key{3, 46}}},
        // Typed characters of the code page arrive in UTF-8 and read as their code.
        SequenceCase{"Utf8Letters",
                     "\xc3\xa9\xc3\xa4\xc3\xb1\xc2\xa3",
                     {Key{130, 0}, Key{132, 0}, Key{164, 0}, Key{156, 0}}},
        SequenceCase{"Utf8BoxAndGreek", "\xe2\x94\x80\xce\xb1", {Key{196, 0}, Key{224, 0}}},
        // Characters the code page lacks, and malformed UTF-8, are ignored.
        SequenceCase{"Utf8Euro", "\xe2\x82\xac", {}},
        SequenceCase{"Utf8Emoji", "\xf0\x9f\x98\x80", {}},
        SequenceCase{"StrayContinuation", "\xa9x", {Key{'x', 45}}},
        SequenceCase{"InvalidLead", "\xffx", {Key{'x', 45}}},
        SequenceCase{"TruncatedUtf8", "\xc3x", {Key{'x', 45}}},
        SequenceCase{"OverlongUtf8", "\xc0\xaf\xe0\x80\xaf", {}},
        SequenceCase{"Surrogate", "\xed\xa0\x80", {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// A terminal of one byte per character (Latin-1 here): each high byte is its character, which
// reads as its code where the code page has it; sequences and control keys are as ever.
std::optional<char32_t> latin1(std::uint8_t byte) {
  return byte >= 0xA0 ? std::optional<char32_t>(byte) : std::nullopt;
}

TEST(KeyDecoderCharset, SingleByteCharactersReadAsTheirCodes) {
  KeyDecoder decoder;
  decoder.read_single_bytes(latin1);
  // é ä ñ £, then a byte with no character, ¤ (not in the code page), Esc [ A and Ctrl+C.
  decoder.feed("\xe9\xe4\xf1\xa3\x85\xa4\x1b[A\x03", t0);
  EXPECT_EQ(show(drain(decoder)),
            show({Key{130, 0}, Key{132, 0}, Key{164, 0}, Key{156, 0}, ext(scan::kUp), Key{3, 46}}));
  EXPECT_FALSE(decoder.deadline()) << "nothing is left waiting for more bytes";
}

TEST(KeyDecoderTiming, LoneEscComesOutAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1b", t0);
  EXPECT_FALSE(decoder.next());
  ASSERT_TRUE(decoder.deadline());
  EXPECT_EQ(*decoder.deadline(), t0 + KeyDecoder::kEscTimeout);
  decoder.tick(t0 + milliseconds(24));
  EXPECT_FALSE(decoder.next());
  decoder.tick(t0 + milliseconds(25));
  EXPECT_EQ(show(drain(decoder)), show({kEsc}));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTiming, SequenceSpreadOverSeveralReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", t0);
  decoder.feed("[", t0 + milliseconds(10));
  decoder.tick(t0 + milliseconds(30));  // 20 ms after the last byte: still waiting
  EXPECT_FALSE(decoder.next());
  decoder.feed("A", t0 + milliseconds(30));
  EXPECT_EQ(show(drain(decoder)), show({ext(scan::kUp)}));
}

TEST(KeyDecoderTiming, EscAndBracketThatStopAreTwoKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1b[", t0);
  decoder.tick(t0 + milliseconds(25));
  EXPECT_EQ(show(drain(decoder)), show({kEsc, Key{'[', 26}}));
}

TEST(KeyDecoderTiming, BracketTypedLateAfterEscIsAKeyOfItsOwn) {
  KeyDecoder decoder;
  decoder.feed("\x1b", t0);
  decoder.feed("[A", t0 + milliseconds(40));
  EXPECT_EQ(show(drain(decoder)), show({kEsc, Key{'[', 26}, Key{'A', 30}}));
}

TEST(KeyDecoderTiming, EscPressedTwice) {
  KeyDecoder decoder;
  decoder.feed("\x1b\x1b", t0);
  EXPECT_EQ(show(drain(decoder)), show({kEsc}));
  decoder.tick(t0 + milliseconds(25));
  EXPECT_EQ(show(drain(decoder)), show({kEsc}));
}

TEST(KeyDecoderTiming, Utf8SplitAcrossReads) {
  KeyDecoder decoder;
  decoder.feed("\xc3", t0);
  EXPECT_FALSE(decoder.next());
  decoder.feed("\xa9", t0 + milliseconds(5));
  EXPECT_EQ(show(drain(decoder)), show({Key{130, 0}}));
}

TEST(KeyDecoderTiming, HalfAUtf8CharacterIsDroppedAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\xe2\x94", t0);
  decoder.tick(t0 + milliseconds(25));
  EXPECT_FALSE(decoder.next());
  EXPECT_FALSE(decoder.deadline());
  decoder.feed("\x80", t0 + milliseconds(26));  // the late rest is a stray byte
  EXPECT_FALSE(decoder.next());
}

TEST(KeyDecoderTiming, FlushGivesThePendingEsc) {
  KeyDecoder decoder;
  decoder.feed("a\x1b", t0);
  decoder.flush();
  EXPECT_EQ(show(drain(decoder)), show({Key{'a', 30}, kEsc}));
}

TEST(KeyForByte, EveryAsciiByteIsAKeyAndHighBytesAreNot) {
  for (int b = 0; b < 128; ++b) {
    const auto key = key_for_byte(static_cast<std::uint8_t>(b));
    ASSERT_TRUE(key) << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(key->ch, b);
      EXPECT_NE(key->scan, 0) << b;
    }
  }
  for (int b = 128; b < 256; ++b)
    EXPECT_FALSE(key_for_byte(static_cast<std::uint8_t>(b))) << b;
}

}  // namespace
}  // namespace tarnwell::platform
