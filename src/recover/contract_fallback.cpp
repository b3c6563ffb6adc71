// Stand-ins for the parts of the search that the engine's own work brings: keywords tried
// first, grades, hints, files read through a Source, and files that are already plain. Each is
// the simplest honest form that lets the command line use the names now; the engine's versions
// replace this file whole (in particular, a Source is read whole here, and a kind's check that
// passes is made verified by re-checking each result rather than by the search's own evidence).
#include <algorithm>
#include <iterator>

#include "recover/internal.h"

namespace tarnwell::recover {
namespace {

// The head deciphered under each schedule tried first, before the whole file is.
constexpr std::size_t kScreenBytes = 4096;
// Already plain text is judged on this much of the file's start.
constexpr std::size_t kPlainTextSample = std::size_t{1} << 20;

std::vector<std::uint8_t> read_whole(const Source& source) {
  std::vector<std::uint8_t> bytes(source.size());
  source.read(0, bytes);
  return bytes;
}

bool cancelled(const Options& options) {
  return options.cancel != nullptr && options.cancel->load();
}

// Whether `bytes` hold every fixed byte of some way a file of `type` begins and ends that
// falls within them: a check of a kind whose bytes are not there cannot pass, and some checks
// cost more than a look (a kind with no fixed bytes, as a COM program, never fits).
bool signature_fits(FileType type, std::span<const std::uint8_t> bytes, std::uint64_t size) {
  for (const auto& way : detail::signatures(type, size)) {
    bool inside = false;
    bool all = true;
    for (const KnownBytes& k : way) {
      if (k.offset + k.bytes.size() > bytes.size())
        continue;
      inside = true;
      all = all && std::equal(k.bytes.begin(), k.bytes.end(),
                              bytes.begin() + static_cast<std::ptrdiff_t>(k.offset));
    }
    if (inside && all)
      return true;
  }
  return false;
}

// What a deciphered file is, graded: the first kind whose fixed bytes it holds and whose check
// passes (verified), else text as the text verdict grades it on its own.
std::optional<Candidate> graded(const Schedule& s, std::span<const std::uint8_t> plain,
                                const std::optional<FileType>& only) {
  for (FileType type : kAllTypes) {
    if (type == FileType::kText || (only && *only != type) ||
        !signature_fits(type, plain, plain.size()))
      continue;
    if (auto words = check_plain(type, plain))
      return Candidate{s, keyword_of(s),    std::string(type_name(type)) + ": " + *words,
                       0, Grade::kVerified, type};
  }
  if (only && *only != FileType::kText)
    return std::nullopt;
  const detail::TextVerdict verdict = detail::text_verdict(plain);
  if (!verdict.text)
    return std::nullopt;
  return Candidate{s, keyword_of(s), "text: " + verdict.words, 0, verdict.grade, FileType::kText};
}

// Whether the first bytes of a file deciphered under a schedule could start a sound file: they
// read as text, or hold some kind's fixed bytes.
bool head_fits(std::span<const std::uint8_t> head, std::uint64_t size) {
  if (detail::text_verdict(head).text)
    return true;
  return std::any_of(std::begin(kAllTypes), std::end(kAllTypes), [&](FileType type) {
    return type != FileType::kText && signature_fits(type, head, size);
  });
}

std::vector<std::uint8_t> head_under(const Schedule& s, std::span<const std::uint8_t> cipher) {
  cipher::KeySchedule ks = detail::key_schedule(s);
  std::vector<std::uint8_t> head(cipher.size());
  cipher::transform_at(ks, 0, cipher, head);
  cipher::wipe(ks);
  return head;
}

// The schedules of options.first in order, until one deciphers the file soundly: a kind's
// check passes, or it reads as text.
void try_first(const Source& source, const Options& options, Result& result) {
  std::vector<std::uint8_t> cipher_head(std::min<std::uint64_t>(source.size(), kScreenBytes));
  source.read(0, cipher_head);
  std::vector<std::uint8_t> whole;
  for (const Schedule& s : options.first) {
    if (cancelled(options))
      return;
    if (!head_fits(head_under(s, cipher_head), source.size()))
      continue;
    if (whole.empty())
      whole = read_whole(source);
    auto c = graded(s, decipher(whole, s), options.type);
    if (!c)
      continue;
    // A keyword that deciphered another file of the run soundly, and under which this one reads
    // as text, cannot be chance either.
    c->grade = Grade::kVerified;
    result.candidates.push_back(std::move(*c));
    return;
  }
}

bool sound(const Result& result) {
  return std::any_of(result.candidates.begin(), result.candidates.end(),
                     [](const Candidate& c) { return c.grade != Grade::kUncertain; });
}

std::string hint_for(std::uint64_t size, const Options& options) {
  if (options.first_only)
    return "none of the keywords tried deciphers it";
  const std::string why =
      size < kMinTextBytes
          ? "it has only " + std::to_string(size) +
                " bytes, too few for a search from the file alone"
          : "no keyword the search tried deciphers it into a kind of file it knows";
  return why +
         "; give bytes you know it holds with --known OFFSET=HEX, or a keyword you half "
         "remember with --try KEYWORD";
}

// The full search on the file read whole. A result whose kind's check passes is verified; text
// keeps the grade the search gave it against the next best.
void search_whole(const Source& source, const Options& options, Result& result) {
  const std::vector<std::uint8_t> whole = read_whole(source);
  Options rest = options;
  rest.first.clear();
  Result found = recover(std::span<const std::uint8_t>(whole), rest);
  result.cancelled = found.cancelled;
  std::vector<Candidate> kept = std::move(result.candidates);  // uncertain ones tried first
  result.candidates.clear();
  for (Candidate& c : found.candidates) {
    if (auto again = graded(c.schedule, decipher(whole, c.schedule), options.type)) {
      if (again->grade == Grade::kVerified)
        c.grade = Grade::kVerified;
      c.type = again->type;
    }
    std::erase_if(kept, [&](const Candidate& k) { return k.schedule == c.schedule; });
    result.candidates.push_back(std::move(c));
  }
  std::stable_partition(result.candidates.begin(), result.candidates.end(),
                        [](const Candidate& c) { return c.grade != Grade::kUncertain; });
  for (Candidate& k : kept)
    result.candidates.push_back(std::move(k));
}

}  // namespace

void SpanSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  if (offset >= bytes_.size())
    return;
  const auto n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
}

Result recover(const Source& source, const Options& options) {
  Result result;
  try_first(source, options, result);
  if (!sound(result) && !options.first_only && !cancelled(options))
    search_whole(source, options, result);
  result.cancelled = result.cancelled || cancelled(options);
  if (result.candidates.empty() && !result.cancelled)
    result.hint = hint_for(source.size(), options);
  return result;
}

std::optional<Unenciphered> already_plain(std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return Unenciphered{std::nullopt, "it is empty"};
  for (FileType type : kAllTypes) {
    if (type == FileType::kText || !signature_fits(type, bytes, bytes.size()))
      continue;
    if (auto words = check_plain(type, bytes))
      return Unenciphered{type, "it verifies as " + std::string(type_name(type)) + ": " + *words};
  }
  const auto sample = bytes.first(std::min(bytes.size(), kPlainTextSample));
  if (auto words = check_plain(FileType::kText, sample))
    return Unenciphered{FileType::kText, "it " + *words};
  return std::nullopt;
}

}  // namespace tarnwell::recover
