// The checks of whole deciphered files: a sound file of each type passes its own check and no
// other, and a damaged one fails.
#include <gtest/gtest.h>

#include <functional>

#include "recover/recover.h"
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
};

// Each damage is small and aimed at something the format lets a reader verify. A flipped byte
// breaks a CRC, a missing last byte an end marker or a stated size, and the altered PDF header no
// longer matches the offset recorded for object 3.
const TypeCase kTypes[] = {
    {FileType::kPng, samples::png, "a byte of the image data", flip_middle},
    {FileType::kZip, samples::zip, "a byte of an entry", flip_middle},
    {FileType::kGif, samples::gif, "the trailer cut", cut_last},
    {FileType::kJpeg, samples::jpeg, "the end marker cut", cut_last},
    {FileType::kPdf, samples::pdf, "an object moved",
     [](Bytes b) { return replace(std::move(b), "3 0 obj", "3 0 ob "); }},
    {FileType::kElf, samples::elf, "the section table cut", cut_last},
    {FileType::kPe, samples::pe, "a section cut", cut_last},
    {FileType::kDbf, samples::dbf, "a record flag",
     [](Bytes b) {
       // A record in this format opens with a space or an asterisk, so 'x' is not a valid flag.
       b[b.size() - 2 - 41] = 'x';
       return b;
     }},
};

TEST(Checks, ASoundFilePassesItsOwnCheckOnly) {
  for (const auto& c : kTypes) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const Bytes file = c.make(seed);
      for (FileType other : kAllTypes) {
        const bool passes = check_plain(other, file).has_value();
        // One comparison covers both directions: the file's own check must accept it and each
        // other check must refuse it.
        EXPECT_EQ(passes, other == c.type)
            << type_name(c.type) << " seed " << seed << " checked as " << type_name(other);
      }
    }
  }
}

TEST(Checks, ADamagedFileFails) {
  for (const auto& c : kTypes) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      const Bytes damaged = c.damage(c.make(seed));
      EXPECT_FALSE(check_plain(c.type, damaged).has_value())
          << type_name(c.type) << " seed " << seed << ": " << c.damage_what;
    }
  }
}

TEST(Checks, SayWhatTheyFound) {
  EXPECT_EQ(check_plain(FileType::kZip, samples::zip(1)), "3 entries, all CRCs valid");
  // Only the first 14 characters are compared, the length of the expected text. value_or turns a
  // refused file into a failed comparison instead of an exception.
  EXPECT_EQ(check_plain(FileType::kPng, samples::png(1)).value_or("").substr(0, 14),
            "all CRCs valid");
}

TEST(TypeNames, RoundTripAndOtherNames) {
  for (FileType type : kAllTypes)
    EXPECT_EQ(type_by_name(type_name(type)), type);
  // Other names for a type are accepted in either case, and an unknown name gives no value.
  EXPECT_EQ(type_by_name("JPG"), FileType::kJpeg);
  EXPECT_EQ(type_by_name("exe"), FileType::kPe);
  EXPECT_EQ(type_by_name("Txt"), FileType::kText);
  EXPECT_FALSE(type_by_name("tiff").has_value());
}

}  // namespace
}  // namespace tarnwell::recover
