// The checks of whole deciphered files: a sound file of each type passes its own check and no
// other, and a damaged one fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "recover/internal.h"
#include "support/recover_samples.h"

namespace tarnwell::recover {
namespace {

using samples::Bytes;

Bytes cut_last(Bytes b) {
  b.pop_back();
  return b;
}
Bytes flip_middle(Bytes b) {
  // XOR with a value other than zero is sure to change the byte, and the length stays the same.
  b[b.size() / 2] ^= 0x24;
  return b;
}
Bytes replace(Bytes b, std::string_view from, std::string_view to) {
  // Overwrites the first match in place, so the new text should be as long as the old; everything
  // behind it then keeps its offset. A text that is not found fails the test instead of passing on
  // an undamaged file.
  const auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
  EXPECT_NE(at, b.end()) << from;
  if (at != b.end())
    std::copy(to.begin(), to.end(), at);
  return b;
}

struct TypeCase {
  FileType type;
  std::function<Bytes(std::uint32_t)> make;
  const char* damage_what;
  std::function<Bytes(Bytes)> damage;
  bool text_inside = false;  // holds text as it is, and reads as text too
};

const TypeCase kTypes[] = {
    {FileType::kPng, samples::png, "a byte of the image data", flip_middle},
    {FileType::kZip, samples::zip, "a byte of an entry", flip_middle},
    {FileType::kGif, samples::gif, "the trailer cut", cut_last},
    {FileType::kJpeg, samples::jpeg, "the end marker cut", cut_last},
    {FileType::kPdf, samples::pdf, "an object moved",
     [](Bytes b) { return replace(std::move(b), "3 0 obj", "3 0 ob "); }},
    {FileType::kPdf, samples::pdf, "a table entry past the file's end",
     [](Bytes b) { return replace(std::move(b), "65535 f \n00", "65535 f \n99"); }},
    {FileType::kElf, samples::elf, "the section table cut", cut_last},
    {FileType::kPe, samples::pe, "a section cut", cut_last},
    {FileType::kDbf, samples::dbf, "a record flag",
     [](Bytes b) {
       // A record in this format opens with a space or an asterisk, so 'x' is not a valid flag.
       b[b.size() - 2 - 41] = 'x';
       return b;
     }},
    {FileType::kLotus, samples::lotus, "the end-of-file record cut", cut_last},
    {FileType::kLzh, samples::lzh, "a header's checksum",
     [](Bytes b) {
       b[1] ^= 0x10;
       return b;
     },
     true},
    {FileType::kWordPerfect, samples::wordperfect, "the document pointer past the end",
     [](Bytes b) {
       b[6] = 0x7F;
       return b;
     }},
};

std::optional<detail::Evidence> check(FileType type, const Bytes& file) {
  return detail::check_type(type, detail::Plain::whole_file(file));
}

TEST(Checks, ASoundFilePassesItsOwnCheckOnly) {
  for (const auto& c : kTypes) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const Bytes file = c.make(seed);
      for (FileType other : kAllTypes) {
        const bool passes = check_plain(other, file).has_value();
        EXPECT_EQ(passes, other == c.type || (c.text_inside && other == FileType::kText))
            << type_name(c.type) << " seed " << seed << " checked as " << type_name(other);
      }
    }
  }
}

// A damaged file fails, or at least is not taken for verified: a PDF whose objects are not where
// its table says still reads as one, as files whose line ends were changed do.
TEST(Checks, ADamagedFileIsNotVerified) {
  for (const auto& c : kTypes) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const auto evidence = check(c.type, c.damage(c.make(seed)));
      EXPECT_TRUE(!evidence || evidence->grade != Grade::kVerified)
          << type_name(c.type) << " seed " << seed << ": " << c.damage_what;
    }
  }
}

TEST(Checks, AFileCutShortIsNotVerified) {
  for (const auto& c : kTypes) {
    const Bytes file = c.make(4);
    const Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    const auto evidence = check(c.type, head);
    EXPECT_TRUE(!evidence || evidence->grade != Grade::kVerified)
        << type_name(c.type) << ": " << evidence->words;
  }
}

TEST(Checks, GradeWhatTheySaw) {
  EXPECT_EQ(check(FileType::kPng, samples::png(1))->grade, Grade::kVerified);
  EXPECT_EQ(check(FileType::kLotus, samples::lotus(1))->grade, Grade::kVerified);
  // A WordPerfect header says little: the text after it has no check at all.
  EXPECT_EQ(check(FileType::kWordPerfect, samples::wordperfect(1))->grade, Grade::kLikely);
}

TEST(Checks, SayWhatTheyFound) {
  EXPECT_EQ(check_plain(FileType::kZip, samples::zip(1)), "3 entries, all CRCs valid");
  // Only the first 14 characters are compared, the length of the expected text. value_or turns a
  // refused file into a failed comparison instead of an exception.
  EXPECT_EQ(check_plain(FileType::kPng, samples::png(1)).value_or("").substr(0, 14),
            "all CRCs valid");
}

// A tar header: `size` as the size field says it, the checksum summed over unsigned or (as old
// tars did) signed bytes.
Bytes tar_header(const std::string& name, char type, const std::string& size, bool signed_sum) {
  Bytes h(512, 0);
  std::copy(name.begin(), name.end(), h.begin());
  const std::string mode = "0000644";
  std::copy(mode.begin(), mode.end(), h.begin() + 100);
  std::copy(size.begin(), size.end(), h.begin() + 124);
  h[156] = static_cast<std::uint8_t>(type);
  const std::string magic(
      "ustar\0"
      "00",
      8);
  std::copy(magic.begin(), magic.end(), h.begin() + 257);
  std::fill(h.begin() + 148, h.begin() + 156, ' ');
  std::int64_t sum = 0;
  for (const std::uint8_t b : h)
    sum += signed_sum ? static_cast<std::int8_t>(b) : b;
  char field[8];
  std::snprintf(field, sizeof field, "%06llo", static_cast<unsigned long long>(sum));
  std::copy(field, field + 7, h.begin() + 148);
  return h;
}

void append_blocks(Bytes& tar, const Bytes& data) {
  tar.insert(tar.end(), data.begin(), data.end());
  tar.resize((tar.size() + 511) / 512 * 512, 0);
}

// What tars of other programs hold, as Python's test archive does: a pax header whose size
// stands in for the next header's (which says 0), a folder whose size field is not its data, a
// name with bytes above 127 and a checksum summed over signed bytes.
TEST(Checks, TarsOfOtherProgramsVerify) {
  const Bytes data(7011, 'x');
  const std::string pax = "13 size=7011\n";
  const auto make = [&](bool signed_sum) {
    Bytes tar = tar_header("././@PaxHeader", 'x', "00000000015", false);
    append_blocks(tar, Bytes(pax.begin(), pax.end()));
    append_blocks(tar, tar_header("pax/regtype", '0', "00000000000", false));
    append_blocks(tar, data);
    append_blocks(tar, tar_header("dirtype-with-size/", '5', "00000000377", false));
    append_blocks(tar, tar_header("regtype-signed-\xc4\xd6", '0', "00000015543", signed_sum));
    append_blocks(tar, data);
    tar.resize(tar.size() + 1024, 0);
    return tar;
  };
  for (const bool signed_sum : {false, true}) {
    const auto evidence = check(FileType::kTar, make(signed_sum));
    ASSERT_TRUE(evidence.has_value()) << "signed: " << signed_sum;
    EXPECT_EQ(evidence->grade, Grade::kVerified);
    EXPECT_EQ(evidence->words.substr(0, 10), "4 members,") << evidence->words;
  }
  Bytes broken = make(false);
  broken[512 * 2 + 10] ^= 1;  // a byte of the second header's name: its checksum fails
  EXPECT_FALSE(check(FileType::kTar, broken).has_value());
}

TEST(TypeNames, RoundTripAndOtherNames) {
  std::string listed;
  for (FileType type : kAllTypes) {
    EXPECT_EQ(type_by_name(type_name(type)), type);
    listed += (listed.empty() ? "" : ", ") + std::string(type_name(type));
  }
  EXPECT_EQ(type_names(), listed);
  const std::pair<const char*, FileType> other[] = {
      {"JPG", FileType::kJpeg},     {"exe", FileType::kPe},  {"Txt", FileType::kText},
      {"docx", FileType::kZip},     {"odt", FileType::kZip}, {"xls", FileType::kOle2},
      {"otf", FileType::kTrueType}, {"fon", FileType::kNe},  {"mz", FileType::kMz},
      {"tif", FileType::kTiff},     {"oga", FileType::kOgg}, {"gz", FileType::kGzip}};
  for (const auto& [name, type] : other)
    EXPECT_EQ(type_by_name(name), type) << name;
  EXPECT_FALSE(type_by_name("arc").has_value());
  EXPECT_FALSE(type_by_name("").has_value());
}

}  // namespace
}  // namespace tarnwell::recover
