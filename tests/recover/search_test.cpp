// The search as a run over many files uses it: keywords carried from file to file, the reasons
// given when nothing is found, files that were never enciphered, and cipher text read through a
// Source rather than held in memory.
#include <gtest/gtest.h>

#include <random>

#include "recover/recover.h"
#include "support/recover_samples.h"

namespace tarnwell::recover {
namespace {

using samples::Bytes;
using samples::TextKind;

Bytes noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b)
    x = static_cast<std::uint8_t>(rng());
  return b;
}

// A file on disk as the search sees it: read where asked, never held here.
class ReadOnlySource final : public Source {
 public:
  explicit ReadOnlySource(const Bytes& bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  }

 private:
  const Bytes& bytes_;
};

TEST(FirstKeywords, AreTriedBeforeAnySearch) {
  const Bytes text = samples::text(TextKind::kEnglish, 900, 5);
  const Bytes short_text = samples::text(TextKind::kEnglish, 30, 6);
  const struct {
    const char* what;
    Bytes plain;
    std::vector<std::string> first;  // the right keyword is "1E2D3C4B"
    bool first_only;
    bool found;
  } cases[] = {
      {"the right one among others", text, {"00000000", "1E2D3C4B", "FFFFFFFF"}, false, true},
      {"the right one, trying only those", text, {"1E2D3C4B"}, true, true},
      {"wrong ones only, trying only those", text, {"00000000", "12345678"}, true, false},
      {"a text too short for the search", short_text, {"1E2D3C4B"}, true, true},
      {"a PNG", samples::png(4), {"ABCDEF01", "1E2D3C4B"}, true, true},
  };
  for (const auto& c : cases) {
    const Bytes cipher = samples::encipher(c.plain, "1E2D3C4B");
    Options options;
    for (const std::string& k : c.first)
      options.first.push_back(schedule_of(k));
    options.first_only = c.first_only;
    const Result result = recover(cipher, options);
    ASSERT_EQ(!result.candidates.empty(), c.found) << c.what;
    if (!c.found) {
      EXPECT_NE(result.hint.find("keywords tried"), std::string::npos) << c.what << result.hint;
      continue;
    }
    EXPECT_EQ(result.candidates[0].keyword, "1E2D3C4B") << c.what;
    EXPECT_EQ(result.candidates[0].grade, Grade::kVerified) << c.what;
    EXPECT_TRUE(result.hint.empty()) << c.what;
  }
}

TEST(Hints, SayWhyNothingWasFound) {
  const Bytes text = samples::text(TextKind::kEnglish, 600, 8);
  Options past_end;
  past_end.known = {KnownBytes{598, {'a', 'b', 'c', 'd'}}};
  const struct {
    const char* what;
    Bytes cipher;
    Options options;
    std::vector<std::string> says;
  } cases[] = {
      {"a tiny file",
       samples::encipher(samples::text(TextKind::kEnglish, 40, 1), "11223344"),
       {},
       {"under 48 bytes", "--known", "--try"}},
      {"random bytes", noise(3000, 9), {}, {"--known OFFSET=text:", "--try KEYWORD"}},
      {"known bytes past the end",
       samples::encipher(text, "11223344"),
       past_end,
       {"598-601", "past the end", "600 bytes"}},
  };
  for (const auto& c : cases) {
    const Result result = recover(c.cipher, c.options);
    EXPECT_TRUE(result.candidates.empty()) << c.what;
    for (const std::string& words : c.says)
      EXPECT_NE(result.hint.find(words), std::string::npos) << c.what << ": " << result.hint;
  }
}

TEST(AlreadyPlain, SaysWhatAFileReadsAs) {
  const Bytes text = samples::text(TextKind::kDos, 2000, 3);
  const struct {
    const char* what;
    Bytes bytes;
    bool plain;
    std::optional<FileType> type;
  } cases[] = {
      {"DOS text", text, true, std::nullopt},
      {"a PNG", samples::png(2), true, FileType::kPng},
      {"a ZIP", samples::zip(2), true, FileType::kZip},
      {"the text enciphered", samples::encipher(text, "0BADF00D"), false, std::nullopt},
      {"the PNG enciphered", samples::encipher(samples::png(2), "0BADF00D"), false, std::nullopt},
      {"random bytes", noise(4000, 4), false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto seen = already_plain(c.bytes);
    ASSERT_EQ(seen.has_value(), c.plain) << c.what;
    if (!seen)
      continue;
    EXPECT_EQ(seen->type, c.type) << c.what;
    const std::string named = std::string(c.type ? type_name(*c.type) : "text") + ": ";
    EXPECT_EQ(seen->evidence.substr(0, named.size()), named) << c.what << ": " << seen->evidence;
    EXPECT_EQ(already_plain(ReadOnlySource(c.bytes)).has_value(), c.plain) << c.what;
  }
}

TEST(SourceSearch, FindsWhatTheSpanSearchFinds) {
  const Bytes plain = samples::text(TextKind::kDos, 3000, 14);
  const Bytes cipher = samples::encipher(plain, "600DCAFE");
  const Result from_span = recover(cipher, {});
  const Result from_source = recover(ReadOnlySource(cipher), {});
  ASSERT_FALSE(from_source.candidates.empty());
  ASSERT_FALSE(from_span.candidates.empty());
  EXPECT_EQ(from_source.candidates[0].keyword, from_span.candidates[0].keyword);
  EXPECT_EQ(decipher(cipher, from_source.candidates[0].schedule), plain);
}

}  // namespace
}  // namespace tarnwell::recover
