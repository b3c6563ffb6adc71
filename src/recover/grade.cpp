// How sure a keyword is, from the evidence itself.
#include <algorithm>
#include <cmath>

#include "recover/internal.h"

namespace tarnwell::recover::detail {

TextVerdict text_verdict(const Plain& plain) {
  const auto head = plain.head.first(std::min<std::uint64_t>(plain.head.size(), kTextHead));
  const auto ends = plain.tail.empty() ? plain.head.subspan(head.size()) : plain.tail;
  const auto tail = ends.last(std::min<std::uint64_t>(ends.size(), kTextTail));
  if (tail.empty())
    return text_verdict(head);
  const TextVerdict first = text_verdict(head), last = text_verdict(tail);
  TextVerdict worse = first.score <= last.score ? first : last;
  worse.text = first.text && last.text;
  worse.size = head.size() + tail.size();
  if (!worse.text)
    worse.grade = Grade::kUncertain;
  return worse;
}

// The thresholds of internal.h come from 1,050 searches of pieces of 60 real files (Debian's
// READMEs, NEWS and copyright files, C headers, Python and Perl sources), cut at a line start
// and enciphered with random keywords. Below 128 bytes the first keyword was wrong in a third of
// them (153 of 450 at 48, 66 and 100 bytes), some with leads of over 100 bits: short texts are
// uncertain whatever their lead. From 150 bytes on, 12 of 600 were wrong, leading the next text
// by 9.3 bits or less once the near twins are checked, but one whose stray byte was a ^Z, which
// ends the text the model reads (44 bits); right ones led by 24 bits or more in 70 of 140 at 150
// bytes, 105 of 148 at 200, 147 of 150 at 300 and every one at 1000.
// kTypeMarginBits from 654 searches with random keywords of small files (a dBase table of 77
// and of 156 bytes, a DOS program of 377 bytes, a PE of 544, a PCX of 1651, lossy and lossless
// WebP pictures and two JPEGs made by Debian's tools, and the project's own samples of eight
// kinds): in 112 a second keyword passed the checks as well; the first was wrong in 8 of them,
// each leading the next by less than 4 bits, and right in every one of the 84 that led by 4 bits
// or more.
Grade grade_of(const Standing& s) {
  // A keyword chosen before the file was looked at cannot pass by the search's chance, but a
  // check that is itself uncertain (COM's few rules) can pass by the file's: it verifies only
  // text that reads as text, or a check sure of what it saw.
  if (s.chosen) {
    const bool sound =
        s.shown == Shown::kText || (s.shown == Shown::kType && s.check != Grade::kUncertain);
    return s.size >= kChanceBytes && sound ? Grade::kVerified : Grade::kUncertain;
  }
  switch (s.shown) {
    case Shown::kType:
      return s.rivalled ? Grade::kUncertain : s.check;
    case Shown::kText:
      if (s.check == Grade::kUncertain || s.size < kLikelyMinBytes ||
          s.margin_bits < kLikelyMarginBits)
        return Grade::kUncertain;
      return Grade::kLikely;
    case Shown::kKnownBytes:
      break;
  }
  return Grade::kUncertain;
}

}  // namespace tarnwell::recover::detail
