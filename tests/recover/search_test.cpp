// The search as a run over many files uses it: the grade of each keyword, keywords carried from
// file to file, the reasons given when nothing is found, files that were never enciphered,
// cipher text read through a Source rather than held in memory, and a cancel that ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "recover/internal.h"
#include "recover/recover.h"
#include "support/recover_samples.h"

namespace tarnwell::recover {
namespace {

using samples::Bytes;
using samples::noise;
using samples::TextKind;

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

TEST(FirstKeywords, ThatDecipherAlikeAreListedOnce) {
  // Over a file shorter than any pointer's wrap, two loop pointers that trade places give the
  // same keystream: two schedules, not one, yet the same file.
  const Schedule one{0x5C, 10, 20, 30}, other{0x5C, 20, 10, 30};
  const Bytes plain = samples::text(TextKind::kEnglish, 150, 42);
  const Bytes cipher = samples::encipher(plain, keyword_of(one));
  ASSERT_EQ(decipher(cipher, other), plain);
  EXPECT_FALSE(same_schedule(keyword_of(one), keyword_of(other)));
  Options options;
  options.first = {one, other};
  const Result result = recover(cipher, options);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.candidates[0].alike, 1u);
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

TEST(Grades, FollowTheEvidence) {
  constexpr double kNoRunnerUp = std::numeric_limits<double>::infinity();
  using detail::Shown;
  const struct {
    const char* what;
    detail::Standing standing;
    Grade grade;
  } cases[] = {
      {"a long text far above the next keyword",
       {Shown::kText, Grade::kLikely, 300, 5000, false},
       Grade::kLikely},
      {"a long text in a near tie",
       {Shown::kText, Grade::kLikely, 3, 5000, false},
       Grade::kUncertain},
      {"a text just short of the margin",
       {Shown::kText, Grade::kLikely, 23.9, 5000, false},
       Grade::kUncertain},
      {"a short text, however far above",
       {Shown::kText, Grade::kLikely, 400, 66, false},
       Grade::kUncertain},
      {"a text with no other keyword met",
       {Shown::kText, Grade::kLikely, kNoRunnerUp, 900, false},
       Grade::kLikely},
      {"a text that reads poorly",
       {Shown::kText, Grade::kUncertain, 300, 5000, false},
       Grade::kUncertain},
      {"a type whose CRCs hold", {Shown::kType, Grade::kVerified, 0, 700, false}, Grade::kVerified},
      {"a type with a weak check",
       {Shown::kType, Grade::kUncertain, 0, 700, false},
       Grade::kUncertain},
      {"known bytes alone",
       {Shown::kKnownBytes, Grade::kUncertain, 500, 9000, false},
       Grade::kUncertain},
      {"a keyword given, reading well",
       {Shown::kText, Grade::kLikely, 0, 20, true},
       Grade::kVerified},
      {"a keyword given, on a few bytes",
       {Shown::kText, Grade::kLikely, 0, 10, true},
       Grade::kUncertain},
      {"a keyword given, known bytes alone",
       {Shown::kKnownBytes, Grade::kUncertain, 0, 900, true},
       Grade::kUncertain},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::grade_of(c.standing), c.grade) << c.what;
}

TEST(Grades, OfWholeSearches) {
  const struct {
    const char* what;
    Bytes plain;
    Grade grade;  // of the first keyword; every other one listed is uncertain
  } cases[] = {
      {"a 66-byte text", samples::text(TextKind::kEnglish, 66, 31), Grade::kUncertain},
      {"a text of 4 KiB", samples::text(TextKind::kDos, 4096, 32), Grade::kLikely},
      {"a PNG, its CRCs", samples::png(33), Grade::kVerified},
  };
  for (const auto& c : cases) {
    const Bytes cipher = samples::encipher(c.plain, samples::random_keyword(34));
    const Result result = recover(cipher, {});
    ASSERT_FALSE(result.candidates.empty()) << c.what;
    EXPECT_EQ(result.candidates[0].grade, c.grade) << c.what;
    for (std::size_t i = 1; i < result.candidates.size(); ++i)
      EXPECT_EQ(result.candidates[i].grade, Grade::kUncertain) << c.what << " " << i;
    if (c.grade != Grade::kUncertain) {
      EXPECT_EQ(result.candidates.size(), 1u) << c.what;
      EXPECT_EQ(decipher(cipher, result.candidates[0].schedule), c.plain) << c.what;
    }
  }
}

// A dBase table of one short record, as a tool of today writes it: its near twins (keywords
// that decipher it but for a few bytes) are wrong in header bytes no check can judge.
Bytes one_record_table() {
  Bytes f(32, 0);
  const std::uint8_t header[] = {0x03, 0x5F, 0x07, 0x1A, 1, 0, 0, 0, 0x41, 0, 0x0B, 0};
  std::copy(std::begin(header), std::end(header), f.begin());
  f[29] = 0x57;
  Bytes field(32, 0);
  const std::string name = "name";
  std::copy(name.begin(), name.end(), field.begin());
  field[11] = 'C';
  field[16] = 10;
  f.insert(f.end(), field.begin(), field.end());
  f.push_back(0x0D);
  const std::string record = " garden    ";
  f.insert(f.end(), record.begin(), record.end());
  f.push_back(0x1A);
  return f;
}

TEST(Grades, AKeywordWhoseTwinPassesTooIsNeverSure) {
  // Over many keywords, a wrong keyword is never verified or likely: where another keyword (a
  // near twin of the right one, most often) passes the checks as well and reads as well, both
  // are uncertain and listed, and every keyword that passes is listed with `all`, the right one
  // among them; a file whose checks see every byte stays verified.
  const struct {
    const char* what;
    Bytes plain;
    bool always_sure;
  } cases[] = {
      {"a table of one record", one_record_table(), false},
      {"a table of some records", samples::dbf(3), false},
      {"a PNG, its CRCs", samples::png(35), true},
  };
  // Under the first three, the search once verified a twin of the one-record table and wrote it.
  std::vector<std::string> keywords = {"6F4C00A2", "7F00784E", "7F84FFD0"};
  for (std::uint32_t seed = 50; seed < (samples::kSanitized ? 50u : 58u); ++seed)
    keywords.push_back(samples::random_keyword(seed));
  std::size_t uncertain = 0;
  for (const auto& c : cases) {
    for (const std::string& keyword : keywords) {
      const Bytes cipher = samples::encipher(c.plain, keyword);
      const Result result = recover(cipher, {});
      ASSERT_FALSE(result.candidates.empty()) << c.what << ", keyword " << keyword;
      const Candidate& first = result.candidates[0];
      bool listed = false;
      for (const Candidate& candidate : result.candidates) {
        const bool right = decipher(cipher, candidate.schedule) == c.plain;
        listed = listed || right;
        EXPECT_TRUE(right || candidate.grade == Grade::kUncertain)
            << c.what << ", keyword " << keyword << ": " << candidate.keyword << " "
            << grade_name(candidate.grade) << " (" << candidate.evidence << ")";
      }
      if (!listed && first.grade == Grade::kUncertain) {
        Options all;
        all.all = true;
        for (const Candidate& candidate : recover(cipher, all).candidates)
          listed = listed || decipher(cipher, candidate.schedule) == c.plain;
      }
      EXPECT_TRUE(listed) << c.what << ", keyword " << keyword;
      if (first.grade == Grade::kUncertain) {
        ++uncertain;
        EXPECT_FALSE(c.always_sure) << c.what << ", keyword " << keyword << ": " << first.evidence;
        EXPECT_GT(result.candidates.size(), 1u) << c.what << ": the rival is listed beside it";
        EXPECT_NE(first.evidence.find("cannot tell them apart"), std::string::npos)
            << first.evidence;
      }
    }
  }
  EXPECT_GT(uncertain, 0u) << "no twin passed: the case shows nothing";
}

TEST(KnownBytes, RankOnTheWholeFile) {
  // Thousands of schedules give 8 known bytes at the start; only the right one (and those that
  // decipher the file identically) leaves the rest of a table of digits in order.
  std::string digits;
  for (int i = 1; i <= 2000; ++i)
    digits += std::to_string(i) + "\n";
  const Bytes plain(digits.begin(), digits.end());
  const Bytes cipher = samples::encipher(plain, "5A17C3E9");
  Options options;
  options.known = {*parse_known("0=text:1\n2\n3\n4\n")};
  options.all = true;
  const Result result = recover(cipher, options);
  ASSERT_FALSE(result.candidates.empty());
  EXPECT_EQ(decipher(cipher, result.candidates[0].schedule), plain);
  EXPECT_LE(result.candidates.size(), 5u);
}

TEST(SourceSearch, ReadsAWindowAndASampleOfALargeFile) {
  if (samples::kSanitized)
    GTEST_SKIP() << "deciphering windows of 12 MiB is slow under the sanitizers";
  const samples::LargeText source(std::uint64_t{200} << 20, "2468ACE0");
  const Result result = recover(source, {});
  ASSERT_FALSE(result.candidates.empty());
  EXPECT_EQ(result.candidates[0].keyword, "2468ACE0");
  EXPECT_EQ(result.candidates[0].grade, Grade::kLikely);
  // The window and the sample, and the few bytes each type's fixed bytes ask for.
  EXPECT_LE(source.bytes_read(),
            detail::kHeadBytes + detail::kTailBytes + detail::kSampleBytes + (64 << 10));
  EXPECT_LE(source.largest_read(), detail::kHeadBytes);
}

// Sets the cancel flag from a thread of its own as a phase whose name begins with `when` begins,
// and waits for it there, so that the search goes on only with the flag set.
class CancelAt {
 public:
  CancelAt(Options& options, std::string when) : when_(std::move(when)) {
    options.cancel = &cancel_;
    options.phase = [this](std::string_view name) {
      if (name.substr(0, when_.size()) == when_ && !cancel_.load())
        std::jthread([this] { cancel_ = true; }).join();
    };
  }
  bool set() const { return cancel_.load(); }

 private:
  std::string when_;
  std::atomic<bool> cancel_{false};
};

TEST(Cancel, EndsEachPhase) {
  const Bytes text = samples::text(TextKind::kDos, 3000, 41);
  const Bytes cipher = samples::encipher(text, "13579BDF");
  const struct {
    const char* what;
    const char* phase;
    bool known;  // with known bytes, which list the keywords first
    bool nothing_found;
  } cases[] = {
      {"at the start", "", false, true},
      {"in the scan for text", "text: scanning", false, true},
      {"in the search from known bytes", "known bytes: listing", true, true},
      {"while checking", "checking", false, false},
  };
  for (const auto& c : cases) {
    Options options;
    if (c.known)
      options.known = {samples::known_at(text, 100, 6)};
    CancelAt cancel(options, c.phase);
    const Result result = recover(cipher, options);
    EXPECT_TRUE(cancel.set()) << c.what;
    EXPECT_TRUE(result.cancelled) << c.what;
    if (c.nothing_found) {
      EXPECT_TRUE(result.candidates.empty()) << c.what;
    }
    EXPECT_TRUE(result.hint.empty()) << c.what;
  }
}

}  // namespace
}  // namespace tarnwell::recover
