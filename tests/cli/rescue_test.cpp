// The pieces of --recover's output on their own: DOS text made readable as it streams past in
// chunks of any size, the check that a stream is UTF-8, and the escapes of the script reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/dos_text.h"
#include "cli/rescue_report.h"

namespace tarnwell::cli {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// `pieces` through one conversion, in order, then its end.
std::string converted(const std::vector<std::string>& pieces, bool utf8) {
  DosText dos(utf8);
  std::vector<std::uint8_t> out;
  for (const std::string& piece : pieces)
    dos.convert(bytes_of(piece), out);
  dos.finish(out);
  return {out.begin(), out.end()};
}

TEST(DosText, LineEndsAndTheFinalCtrlZWhereverTheChunksEnd) {
  const struct {
    std::vector<std::string> pieces;
    const char* expected;
  } cases[] = {
      {{"one\r\ntwo\r\n"}, "one\ntwo\n"},
      {{"one\r", "\ntwo"}, "one\ntwo"},  // CR LF across two chunks
      {{"a\rb\r"}, "a\rb\r"},            // a CR alone stays, at the end too
      {{"end\r\n\x1a"}, "end\n"},        // ^Z last of all goes
      {{"end\r\n", "\x1a"}, "end\n"},    // in a chunk of its own
      {{"a\x1a", "b\x1a"},
       "a\x1a"
       "b"},                         // not last: kept
      {{"x\r", "\x1a"}, "x\r"},      // a CR before the final ^Z stays
      {{"\r", "\r", "\n"}, "\r\n"},  // only the CR next to the LF goes
      {{"caf\x82 \xc9\xcd\xbb"}, "caf\u00e9 \u2554\u2550\u2557"},  // code page 437
      {{"\x1a\x1a"}, "\x1a"},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(converted(c.pieces, false), c.expected) << c.expected;
}

TEST(DosText, UTF8TextKeepsItsCharacters) {
  EXPECT_EQ(converted({"caf\xc3", "\xa9\r\n\x1a"}, true), "caf\u00e9\n");
}

TEST(Utf8Check, SequencesAcrossPiecesAndTheWaysToFail) {
  const struct {
    std::vector<std::string> pieces;
    bool valid;
  } cases[] = {
      {{"plain ASCII"}, true},       {{"caf\xc3", "\xa9", " \xe2\x95", "\x94"}, true},
      {{"caf\x82"}, false},       // a code page byte
      {{"cut \xe2\x95"}, false},  // the file ends inside a character
      {{"\xc0\x80"}, false},      // an overlong form
      {{"\xed\xa0\x80"}, false},  // a surrogate
      {{"ok", "\xff", "ok"}, false},
  };
  for (const auto& c : cases) {
    Utf8Check check;
    for (const std::string& piece : c.pieces)
      check.feed(bytes_of(piece));
    EXPECT_EQ(check.valid(), c.valid) << c.pieces[0];
  }
}

TEST(RescueReport, JsonStringsEscapeWhatJsonCannotHoldAndMarkStrayBytes) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"name.txt", R"("name.txt")"},
      {"a \"b\" \\ c", R"("a \"b\" \\ c")"},
      {"tab\tline\ncr\r\x01\x1f", R"("tab\tline\ncr\r\u0001\u001f")"},
      {"caf\xc3\xa9 \xe2\x95\x94", "\"caf\xc3\xa9 \xe2\x95\x94\""},  // UTF-8 as it is
      {"caf\x82", R"("caf\udc82")"},                                 // not UTF-8
      {"\xc0\x80", R"("\udcc0\udc80")"},                             // overlong
      {"cut \xe2\x95", R"("cut \udce2\udc95")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_string(c.bytes), c.json) << c.json;
}

TEST(RescueReport, EachFormOfARow) {
  const Row row{"dir/a\tb.enc", FileState::kEnciphered,     "7C3A9E01",    "likely",
                "text",         "text: 99.1 % printable\\", "out/a\tb.enc"};
  EXPECT_EQ(tsv_line(row),
            "dir/a\\tb.enc\tenciphered\t7C3A9E01\tlikely\ttext\ttext: 99.1 % printable\\\\\t"
            "out/a\\tb.enc");
  EXPECT_EQ(json_line(row),
            R"({"file":"dir/a\tb.enc","state":"enciphered","keyword":"7C3A9E01",)"
            R"("grade":"likely","type":"text","evidence":"text: 99.1 % printable\\",)"
            R"("written":"out/a\tb.enc"})");
  EXPECT_EQ(keyword_line(row, false), "7C3A9E01\tlikely\ttext: 99.1 % printable\\");
  EXPECT_EQ(check_line(row),
            "dir/a\tb.enc: enciphered with 7C3A9E01 (likely): text: 99.1 % printable\\");
  const Row plain{"b.txt", FileState::kPlain, "", "", "text", "text: 40 lines", ""};
  EXPECT_EQ(tsv_line(plain), "b.txt\tplain\t\t\ttext\ttext: 40 lines\t");
  EXPECT_EQ(check_line(plain), "b.txt: plain: it already reads as text (text: 40 lines)");
  const Row image{"c.png", FileState::kPlain, "", "", "png", "png: all CRCs valid", ""};
  EXPECT_EQ(check_line(image), "c.png: plain: it already verifies as png (png: all CRCs valid)");
}

}  // namespace
}  // namespace tarnwell::cli
