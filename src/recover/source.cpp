// The cipher text as the search reads it: a window for the checks and a sample for ranking,
// each read once, so that memory does not grow with the file nor with the threads.
#include <algorithm>
#include <cstring>

#include "recover/internal.h"

namespace tarnwell::recover {

void SpanSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!out.empty())
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

namespace detail {
namespace {

// The window of a file of `size` bytes: how many bytes from its start, and from its end.
std::pair<std::uint64_t, std::uint64_t> window_of(std::uint64_t size) {
  if (size <= kWholeBytes)
    return {size, 0};
  return {kHeadBytes, kTailBytes};
}

// Where each span of the sample starts: the whole file as one span when it is small.
std::vector<std::uint64_t> sample_spans(std::uint64_t size) {
  if (size <= kSampleBytes)
    return {0};
  std::vector<std::uint64_t> at(kSampleSpans);
  const std::uint64_t span = kSampleBytes / kSampleSpans;
  for (std::size_t k = 0; k < kSampleSpans; ++k)
    at[k] = (size - span) * k / (kSampleSpans - 1);
  return at;
}

}  // namespace

CipherText::CipherText(const Source& source)
    : source_(source), size_(source.size()), span_at_(sample_spans(size_)) {
  const auto [head, tail] = window_of(size_);
  const auto memory = source.in_memory();
  if (memory.size() == size_) {
    head_ = memory.first(head);
    tail_ = memory.last(tail);
  } else {
    owned_.resize(head + tail);
    source.read(0, std::span(owned_).first(head));
    source.read(size_ - tail, std::span(owned_).subspan(head));
    head_ = std::span<const std::uint8_t>(owned_).first(head);
    tail_ = std::span<const std::uint8_t>(owned_).subspan(head);
  }
  const std::size_t span = size_ <= kSampleBytes ? size_ : kSampleBytes / kSampleSpans;
  sample_.resize(span * span_at_.size());
  for (std::size_t k = 0; k < span_at_.size(); ++k) {
    const auto out = std::span(sample_).subspan(k * span, span);
    if (span_at_[k] + span <= head_.size())
      std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(span_at_[k]), span, out.begin());
    else
      source.read(span_at_[k], out);
  }
}

Plain CipherText::plain(const Schedule& schedule, std::vector<std::uint8_t>& buffer) const {
  return plain(schedule, buffer, head_.size(), tail_.size());
}

std::uint64_t CipherText::plain_bytes(std::uint64_t head, std::uint64_t tail) const {
  const std::uint64_t window = head_.size() + tail_.size();
  return head + tail >= window ? window : head + tail;
}

Plain CipherText::plain(const Schedule& schedule, std::vector<std::uint8_t>& buffer,
                        std::uint64_t head, std::uint64_t tail) const {
  // The window's first `head` bytes, and its last `tail` (from the head of a file held whole).
  if (head + tail >= head_.size() + tail_.size()) {
    head = head_.size();
    tail = tail_.size();
  }
  const auto ends = tail_.empty() ? head_ : tail_;
  const std::span<const std::uint8_t> in[2] = {
      head_.first(head), ends.last(std::min<std::uint64_t>(tail, ends.size()))};
  buffer.resize(in[0].size() + in[1].size());
  cipher::KeySchedule ks = key_schedule(schedule);
  const auto out = std::span(buffer);
  cipher::transform_at(ks, 0, in[0], out.first(in[0].size()));
  cipher::transform_at(ks, size_ - in[1].size(), in[1], out.subspan(in[0].size()));
  cipher::wipe(ks);
  return Plain{out.first(in[0].size()), out.subspan(in[0].size()), size_};
}

std::span<const std::uint8_t> CipherText::sample(const Schedule& schedule,
                                                 std::vector<std::uint8_t>& buffer) const {
  buffer.resize(sample_.size());
  cipher::KeySchedule ks = key_schedule(schedule);
  const std::size_t span = sample_.size() / span_at_.size();
  for (std::size_t k = 0; k < span_at_.size(); ++k)
    cipher::transform_at(ks, span_at_[k], std::span(sample_).subspan(k * span, span),
                         std::span(buffer).subspan(k * span, span));
  cipher::wipe(ks);
  return buffer;
}

}  // namespace detail
}  // namespace tarnwell::recover
