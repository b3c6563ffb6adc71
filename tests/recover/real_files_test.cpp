// The search on files that other programs made (tests/recover/real_files.sh gathers them from
// Debian packages and makes the rest with Debian's tools): each file passes its kind's check
// with the grade that kind's evidence earns, and enciphered with a random keyword, the search
// finds a keyword that deciphers it byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "recover/internal.h"
#include "support/recover_samples.h"

namespace tarnwell::recover {
namespace {

using samples::Bytes;

struct RealFile {
  const char* name;  // in the folder real_files.sh fills
  FileType type;
  Grade grade;
  // The first keyword found deciphers the file; otherwise (a kind whose data has no check, or a
  // file of a few hundred bytes, so that keywords which differ in a few bytes of it pass alike
  // and rank as well) one of those listed does.
  bool first = true;
  // The search cannot find the kind without help (it has no fixed bytes): the file's first
  // bytes are given as known.
  std::size_t known = 0;
};

constexpr Grade kVerified = Grade::kVerified, kLikely = Grade::kLikely,
                kUncertain = Grade::kUncertain;

const RealFile kFiles[] = {
    {"doc.pdf", FileType::kPdf, kVerified},
    {"word.doc", FileType::kOle2, kVerified},
    {"slides.ppt", FileType::kOle2, kVerified},
    {"table.dbf", FileType::kDbf, kVerified, false},
    {"base.sqlite", FileType::kSqlite, kVerified},
    {"plain.zip", FileType::kZip, kVerified},
    {"template.docx", FileType::kZip, kVerified},
    {"styles.odt", FileType::kZip, kVerified},
    {"library.jar", FileType::kZip, kVerified},
    {"made.arj", FileType::kArj, kVerified},
    {"fastest.arj", FileType::kArj, kVerified},
    {"changelog.gz", FileType::kGzip, kVerified},
    {"changelog.bz2", FileType::kBzip2, kVerified},
    {"changelog.xz", FileType::kXz, kVerified},
    {"docs.tar", FileType::kTar, kVerified},
    {"logo.png", FileType::kPng, kVerified},
    {"logo.gif", FileType::kGif, kVerified},
    {"baseline.jpg", FileType::kJpeg, kVerified},
    {"progressive.jpg", FileType::kJpeg, kVerified},
    {"trailing.jpg", FileType::kJpeg, kVerified},
    {"logo.bmp", FileType::kBmp, kVerified},
    {"logo.pcx", FileType::kPcx, kVerified, false},
    {"logo.ico", FileType::kIco, kVerified},
    {"logo.tif", FileType::kTiff, kVerified},
    {"logo.webp", FileType::kWebp, kLikely, false},
    {"lossless.webp", FileType::kWebp, kVerified, false},
    {"center.wav", FileType::kWav, kVerified},
    {"tune.mid", FileType::kMidi, kVerified},
    {"center.mp3", FileType::kMp3, kVerified},
    {"tagged.mp3", FileType::kMp3, kVerified},
    {"bell.oga", FileType::kOgg, kVerified},
    {"center.flac", FileType::kFlac, kVerified},
    {"sans.ttf", FileType::kTrueType, kVerified},
    {"cantarell.otf", FileType::kTrueType, kVerified},
    {"true.elf", FileType::kElf, kVerified},
    {"small.exe", FileType::kPe, kVerified, false},
    {"packed.exe", FileType::kPe, kVerified},
    {"boot.efi", FileType::kPe, kVerified},
    {"courier.fon", FileType::kNe, kVerified},
    {"dos.exe", FileType::kMz, kVerified, false},
    {"dos.com", FileType::kCom, kUncertain, false, 16},
};

Bytes read_real_file(const std::string& name) {
  const char* dir = std::getenv("TARNWELL_REAL_FILES");
  if (dir == nullptr)
    return {};
  std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void PrintTo(const RealFile& r, std::ostream* out) {
  *out << r.name << " as " << type_name(r.type);
}

class RealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, PassesItsCheckWithItsGrade) {
  const RealFile& r = GetParam();
  const Bytes plain = read_real_file(r.name);
  ASSERT_FALSE(plain.empty()) << r.name << ": not made; run tests/recover/real_files.sh";
  const auto evidence = detail::check_type(r.type, detail::Plain::whole_file(plain));
  ASSERT_TRUE(evidence.has_value()) << r.name << " as " << type_name(r.type);
  EXPECT_EQ(grade_name(evidence->grade), grade_name(r.grade)) << evidence->words;
}

// A large file is checked on its first and last bytes only: what was not read cannot verify.
TEST_P(RealFiles, SeenInPartIsAtBestLikely) {
  const RealFile& r = GetParam();
  const Bytes plain = read_real_file(r.name);
  ASSERT_FALSE(plain.empty()) << r.name << ": not made; run tests/recover/real_files.sh";
  const std::span<const std::uint8_t> bytes(plain);
  const detail::Plain part{bytes.first(plain.size() * 3 / 5), bytes.last(plain.size() / 5),
                           plain.size()};
  const auto evidence = detail::check_type(r.type, part);
  if (r.type == FileType::kCom) {
    EXPECT_FALSE(evidence.has_value()) << "libmagic alone must not call a part a COM program";
    return;
  }
  ASSERT_TRUE(evidence.has_value()) << r.name << " as " << type_name(r.type);
  EXPECT_NE(evidence->grade, Grade::kVerified) << evidence->words;
}

TEST_P(RealFiles, EncipheredWithARandomKeywordIsRecovered) {
  const RealFile& r = GetParam();
  const Bytes plain = read_real_file(r.name);
  ASSERT_FALSE(plain.empty()) << r.name << ": not made; run tests/recover/real_files.sh";
  const std::string keyword = samples::random_keyword(std::random_device{}());
  const Bytes cipher = samples::encipher(plain, keyword);
  Options options;
  options.all = !r.first;
  if (r.known > 0)
    options.known = {samples::known_at(plain, 0, r.known)};
  const auto start = std::chrono::steady_clock::now();
  const Result result = recover(cipher, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(result.candidates.empty()) << r.name << " keyword " << keyword;
  // The evidence names the kind first, or after the known bytes.
  const std::string& evidence = result.candidates[0].evidence;
  const std::string kind = std::string(type_name(r.type)) + ": ";
  EXPECT_TRUE(evidence.starts_with(kind) || evidence.find("; " + kind) != std::string::npos)
      << r.name << " keyword " << keyword << ": " << result.candidates[0].evidence;
  bool deciphered = false;
  for (const Candidate& c : result.candidates)
    deciphered = deciphered || decipher(cipher, c.schedule) == plain;
  EXPECT_TRUE(r.first ? decipher(cipher, result.candidates[0].schedule) == plain : deciphered)
      << r.name << " keyword " << keyword << " found " << result.candidates[0].keyword << " ("
      << result.candidates[0].evidence << ")";
  RecordProperty("seconds", std::to_string(seconds));
}

// A picture whose compressed data is wrong in a byte (as under a near twin of its keyword) keeps
// its headers and chunks, which alone would verify every such copy: decoded to its last pixel,
// nearly all of them fail (a byte of a literal pixel's code may still decode, to another
// colour: the search's near twins weigh that).
TEST(RealFileDamage, AWrongByteInALosslessPictureDoesNotVerify) {
  Bytes plain = read_real_file("lossless.webp");
  ASSERT_FALSE(plain.empty()) << "not made; run tests/recover/real_files.sh";
  const std::size_t data = 12 + 8 + 5;  // past the header, the chunk's head and the frame's
  std::size_t verified = 0;
  for (std::size_t at = data; at < plain.size(); at += (plain.size() - data) / 16) {
    Bytes damaged = plain;
    damaged[at] ^= 0x5A;
    const auto evidence = detail::check_type(FileType::kWebp, detail::Plain::whole_file(damaged));
    verified += evidence && evidence->grade == Grade::kVerified ? 1 : 0;
  }
  EXPECT_LE(verified, 2u) << "of 16 pictures each wrong in one byte";
}

INSTANTIATE_TEST_SUITE_P(Debian, RealFiles, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<RealFile>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tarnwell::recover
