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
