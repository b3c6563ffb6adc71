// How sure a keyword is, from the evidence itself.
#include <cmath>

#include "recover/internal.h"

namespace tarnwell::recover::detail {

TextVerdict text_verdict(std::span<const std::uint8_t> bytes) {
  const TextScore score = score_text(bytes);
  TextVerdict v;
  v.bits = score.bigram;
  v.reads = looks_like_text(score);
  v.grade = v.reads ? Grade::kLikely : Grade::kUncertain;
  v.words = text_evidence(score);
  return v;
}

TextVerdict text_verdict(const Plain& plain) {
  if (plain.tail.empty())
    return text_verdict(plain.head);
  // A large file read at both ends: it reads as text when both do, as well as the worse one.
  const TextVerdict head = text_verdict(plain.head), tail = text_verdict(plain.tail);
  TextVerdict worse = head.bits <= tail.bits ? head : tail;
  worse.reads = head.reads && tail.reads;
  if (!worse.reads)
    worse.grade = Grade::kUncertain;
  return worse;
}

Grade grade_of(const Standing& s) {
  if (s.chosen)
    return s.size >= kChanceBytes && s.shown != Shown::kKnownBytes ? Grade::kVerified
                                                                   : Grade::kUncertain;
  switch (s.shown) {
    case Shown::kType:
      return s.check;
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
