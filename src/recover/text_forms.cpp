// Whether deciphered bytes read as text, and as which kind: the encodings people wrote text in
// (ASCII, the code pages of DOS, Windows and KOI8, UTF-8, UTF-16 and UTF-32 either way round,
// Shift JIS, Big5, EUC), each read as its own characters, so that a byte is judged by what it
// means there: a zero is a stray control in a code page but half of every Latin letter in UTF-16.
// The reading whose characters are all text names the kind; the adaptive model of text_model.cpp
// says how regular the bytes are, which ranks the deciphers of one file against each other.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

// A file judged text must have at least this share of text characters; a random byte is a text
// character of a code page nine times in ten, so a wrong keyword stays below it.
constexpr double kTextShare = 0.97;
// Text looser than this per byte is no text a person wrote (random bytes cost 8 bits or more,
// random bytes above 127, which a code page prints, about 7); a short text costs more before the
// model has learnt it, and one whose characters of several bytes hold together (UTF-8, UTF-16,
// Shift JIS, Big5) has shown its structure already.
constexpr double kLoosestBits = -6.0, kLoosestShortBits = -7.0, kLoosestWideBits = -9.5;
constexpr std::size_t kLearntBytes = 256;
// A text this short or with stray characters is never more than uncertain on its own.
constexpr std::size_t kLikelyBytes = 128;
constexpr double kLikelyStray = 0.002;  // of its characters; two are always allowed
// The best decipher must read this many bits better than the next to be likely: two stray bytes
// in a text cost about that much.
constexpr double kMarginBits = 16;

enum class Form {
  kAscii,
  kCodePage,
  kUtf8,
  kUtf16Le,
  kUtf16Be,
  kUtf32Le,
  kUtf32Be,
  kShiftJis,
  kBig5,
  kEuc
};

// A file read in one encoding: its characters, and those that text does not hold.
struct Reading {
  Form form = Form::kAscii;
  std::size_t chars = 0;
  std::size_t stray = 0;
  std::size_t wide = 0;  // characters of more than one byte
  double share() const {
    return chars == 0 ? 0 : 1.0 - static_cast<double>(stray) / static_cast<double>(chars);
  }
};

// Controls that text holds: tab, line ends, form feed, backspace (overstrike) and escape
// (printer codes), besides the blank and everything a code page prints.
bool text_control(std::uint32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\b' || c == 0x1B;
}

bool code_page_text(std::uint8_t b) {
  return text_control(b) || (b >= 0x20 && b != 0x7F);
}

Reading read_code_page(std::span<const std::uint8_t> bytes) {
  Reading r{Form::kCodePage, bytes.size(), 0, 0};
  for (const std::uint8_t b : bytes)
    r.stray += code_page_text(b) ? 0 : 1;
  return r;
}

// The blocks of Unicode that text is written in; a random code point falls outside about half
// the time.
bool unicode_text(std::uint32_t c) {
  if (c < 0x80)
    return text_control(c) || (c >= 0x20 && c != 0x7F);
  static constexpr std::pair<std::uint32_t, std::uint32_t> kBlocks[] = {
      {0xA0, 0x52F},    {0x590, 0x6FF},   {0x900, 0xDFF},   {0xE00, 0xEFF},     {0x1E00, 0x1FFF},
      {0x2000, 0x27BF}, {0x3000, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},   {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF}, {0xFEFF, 0xFEFF}, {0xFF00, 0xFFEF}, {0x10000, 0x10FFFF}};
  return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                     [c](const auto& block) { return c >= block.first && c <= block.second; });
}

// The code point of the UTF-8 sequence at `at` and its length; length 0 when it is broken.
std::pair<std::uint32_t, int> utf8_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  int length = 0;
  std::uint32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (at + length > bytes.size())
    return {0, 0};
  for (int k = 1; k < length; ++k) {
    const std::uint8_t next = bytes[at + k];
    if ((next & 0xC0) != 0x80)
      return {0, 0};
    c = c << 6 | (next & 0x3F);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    return {0, 0};
  return {c, length};
}

// Calls `each(code point)` for each character of a text read as UTF-8 (a broken byte is one
// character, ~0u), and returns the reading.
template <class Each>
Reading read_utf8(std::span<const std::uint8_t> bytes, Each each) {
  Reading r{Form::kUtf8, 0, 0, 0};
  for (std::size_t at = 0; at < bytes.size(); ++r.chars) {
    if (bytes[at] < 0x80) {
      r.stray += code_page_text(bytes[at]) ? 0 : 1;
      each(bytes[at++]);
      continue;
    }
    const auto [c, length] = utf8_at(bytes, at);
    if (length == 0) {
      ++r.stray;
      each(~0u);
      ++at;
      continue;
    }
    r.stray += unicode_text(c) ? 0 : 1;
    ++r.wide;
    each(c);
    at += static_cast<std::size_t>(length);
  }
  return r;
}

template <class Each>
Reading read_utf16(std::span<const std::uint8_t> bytes, bool little, Each each) {
  Reading r{little ? Form::kUtf16Le : Form::kUtf16Be, 0, 0, 0};
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    return little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
  };
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2, ++r.chars) {
    std::uint32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
        unit(at + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = ~0u;
    }
    r.stray += c != ~0u && unicode_text(c) ? 0 : 1;
    r.wide += c >= 0x80 ? 1 : 0;
    each(c);
  }
  r.stray += bytes.size() % 2;  // half a character at the end
  return r;
}

// UTF-32, four bytes a character: rare, but what some tools of today write.
template <class Each>
Reading read_utf32(std::span<const std::uint8_t> bytes, bool little, Each each) {
  Reading r{little ? Form::kUtf32Le : Form::kUtf32Be, 0, 0, 0};
  for (std::size_t at = 0; at + 3 < bytes.size(); at += 4, ++r.chars) {
    std::uint32_t c = 0;
    for (int k = 0; k < 4; ++k)
      c |= std::uint32_t{bytes[at + static_cast<std::size_t>(little ? k : 3 - k)]} << (8 * k);
    r.stray += unicode_text(c) && (c < 0xD800 || c > 0xDFFF) ? 0 : 1;
    r.wide += 1;
    each(c);
  }
  r.stray += bytes.size() % 4 == 0 ? 0 : 1;  // part of a character at the end
  return r;
}

// Shift JIS, Big5 and EUC (EUC-JP, EUC-KR, GB2312): a lead byte and a trail byte per character
// above ASCII. Shift JIS also has one-byte kana (0xA1-0xDF), which Japanese text seldom uses:
// many of them say that the bytes are some other code page's letters; they count as stray here.
// EUC's bytes are both 0xA1-0xFE (a kana of EUC-JP's half width leads with 0x8E), which Big5
// reads too: Big5's own trail bytes 0x40-0x7E tell them apart.
Reading read_double_byte(std::span<const std::uint8_t> bytes, Form form) {
  const auto in = [](std::uint8_t b, std::uint8_t first, std::uint8_t last) {
    return b >= first && b <= last;
  };
  const auto lead = [&](std::uint8_t b) {
    switch (form) {
      case Form::kShiftJis:
        return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC);
      case Form::kEuc:
        return in(b, 0xA1, 0xFE) || b == 0x8E;
      default:
        return in(b, 0x81, 0xFE);
    }
  };
  const auto trail = [&](std::uint8_t b) {
    switch (form) {
      case Form::kShiftJis:
        return in(b, 0x40, 0xFC) && b != 0x7F;
      case Form::kEuc:
        return in(b, 0xA1, 0xFE);
      default:
        return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE);
    }
  };
  Reading r{form, 0, 0, 0};
  for (std::size_t at = 0; at < bytes.size(); ++r.chars) {
    const std::uint8_t b = bytes[at];
    if (b < 0x80) {
      r.stray += code_page_text(b) ? 0 : 1;
      ++at;
    } else if (lead(b) && at + 1 < bytes.size() && trail(bytes[at + 1])) {
      ++r.wide;
      at += 2;
    } else {
      ++r.stray;
      ++at;
    }
  }
  return r;
}

// The script most of a Unicode text's letters above ASCII are in, or "" for Latin.
class Scripts {
 public:
  void add(std::uint32_t c) {
    if (c == ~0u || c < 0x80)
      return;
    ++wide_;
    if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF))
      ++greek_;
    else if (c >= 0x400 && c <= 0x52F)
      ++cyrillic_;
    else if (c >= 0x3040 && c <= 0x30FF)
      ++kana_;
    else if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF))
      ++han_;
    else if (c >= 0xAC00 && c <= 0xD7A3)
      ++hangul_;
    else if (c >= 0x590 && c <= 0x6FF)
      ++semitic_;
  }
  std::string name() const {
    const std::pair<std::size_t, const char*> counts[] = {
        {greek_, "Greek"},
        {cyrillic_, "Cyrillic"},
        {hangul_, "Korean"},
        {semitic_, "Hebrew or Arabic"},
        {kana_ + han_, kana_ * 20 > han_ ? "Japanese" : "Chinese"}};
    const auto* best =
        std::max_element(std::begin(counts), std::end(counts),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return best->first * 3 >= wide_ && best->first > 0 ? best->second : "";
  }

 private:
  std::size_t wide_ = 0, greek_ = 0, cyrillic_ = 0, kana_ = 0, han_ = 0, hangul_ = 0, semitic_ = 0;
};

// Which code page a text's bytes above 127 look like: the DOS pages' accents and box drawing sit
// at 0x80-0xDF, Latin-1's accents at 0xC0-0xFF; Russian, mostly in small letters, fills
// 0xC0-0xDF in KOI8-R, 0xE0-0xFF in Windows-1251 and 0xA0-0xAF and 0xE0-0xEF in code page 866.
std::string code_page_name(std::span<const std::uint8_t> bytes) {
  std::array<std::size_t, 4> quarter{};  // 0x80-0x9F, 0xA0-0xBF, 0xC0-0xDF, 0xE0-0xFF
  std::size_t high = 0, cp866_small = 0, cp866_first = 0, greek_accents = 0, russian_vowels = 0;
  for (const std::uint8_t b : bytes) {
    if (b < 0x80)
      continue;
    ++high;
    ++quarter[(b - 0x80) >> 5];
    cp866_small += (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) ? 1 : 0;
    cp866_first += b >= 0xA0 && b <= 0xAF ? 1 : 0;
    // ISO-8859-7's vowels with an accent (ά έ ή ί, ό ύ ώ) stand where Windows-1251 has rare
    // capitals (Ь Э Ю Я) and small letters (ь э ю); its а and о, where Greek has rare ΰ and ξ.
    greek_accents += (b >= 0xDC && b <= 0xDF) || (b >= 0xFC && b <= 0xFE) ? 1 : 0;
    russian_vowels += b == 0xE0 || b == 0xEE ? 1 : 0;
  }
  const auto at_least = [&](std::size_t part, double share) {
    return static_cast<double>(part) >= share * static_cast<double>(high);
  };
  if (high * 8 >= bytes.size()) {  // letters mostly above 127: a Cyrillic page
    if (at_least(cp866_small, 0.6) && at_least(cp866_first, 0.3) && quarter[2] * 10 < high)
      return "code page 866 (Cyrillic)";
    if (at_least(quarter[2], 0.6))
      return "KOI8-R (Cyrillic)";
    if (at_least(greek_accents, 0.05) && !at_least(russian_vowels, 0.05))
      return "ISO-8859-7 (Greek)";
    if (at_least(quarter[3], 0.6))
      return "Windows-1251 (Cyrillic)";
    return "an 8-bit code page";
  }
  if (!at_least(quarter[3], 0.3))
    return "a DOS code page (437 or 850)";
  return "Latin-1";
}

// Which EUC a text is in, by its lead bytes: EUC-JP's kana (rows 0xA4 and 0xA5, which Chinese
// and Korean text seldom uses), EUC-KR's syllables (0xB0-0xC8), else GB2312's ideographs.
std::string euc_name(std::span<const std::uint8_t> bytes) {
  std::size_t leads = 0, kana = 0, hangul = 0;
  for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
    const std::uint8_t b = bytes[at];
    if (b < 0xA1)
      continue;
    ++leads;
    kana += b == 0xA4 || b == 0xA5 ? 1 : 0;
    hangul += b >= 0xB0 && b <= 0xC8 ? 1 : 0;
    ++at;  // its trail byte
  }
  if (kana * 10 >= leads)
    return "EUC-JP (Japanese)";
  if (hangul * 10 >= leads * 9)
    return "EUC-KR (Korean)";
  return "GB2312 (Chinese)";
}

// How the verdict names a reading: "ASCII", "UTF-8 in Cyrillic", ...
std::string form_name(const Reading& r, std::span<const std::uint8_t> bytes, bool bom,
                      const std::string& script) {
  std::string name;
  switch (r.form) {
    case Form::kAscii:
      return "ASCII";
    case Form::kCodePage:
      return code_page_name(bytes);
    case Form::kUtf8:
      name = "UTF-8";
      break;
    case Form::kUtf16Le:
      name = "UTF-16 LE";
      break;
    case Form::kUtf16Be:
      name = "UTF-16 BE";
      break;
    case Form::kUtf32Le:
      name = "UTF-32 LE";
      break;
    case Form::kUtf32Be:
      name = "UTF-32 BE";
      break;
    case Form::kShiftJis:
      return "Shift JIS (Japanese)";
    case Form::kBig5:
      return "Big5 (Chinese)";
    case Form::kEuc:
      return euc_name(bytes);
  }
  if (bom)
    name += " with byte-order mark";
  return script.empty() ? name : name + " in " + script;
}

struct Chosen {
  Reading reading;
  std::string name;
};

std::size_t distinct_at(std::span<const std::uint8_t> bytes, std::size_t parity) {
  std::array<bool, 256> seen{};
  for (std::size_t at = parity; at < bytes.size(); at += 2)
    seen[bytes[at]] = true;
  return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
}

std::optional<Chosen> as_utf16(std::span<const std::uint8_t> bytes, double code_page_share) {
  const bool bom_le = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool bom_be = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  Scripts le_scripts, be_scripts;
  const Reading le = read_utf16(bytes, true, [&](std::uint32_t c) { le_scripts.add(c); });
  const Reading be = read_utf16(bytes, false, [&](std::uint32_t c) { be_scripts.add(c); });
  // Where both read as text (ideographs either way round), the high bytes are those of few
  // values: a script's block.
  const bool tie = le.share() >= kTextShare && be.share() >= kTextShare;
  const bool little = bom_le || (!bom_be && (tie ? distinct_at(bytes, 1) <= distinct_at(bytes, 0)
                                                 : le.share() >= be.share()));
  const Reading& r = little ? le : be;
  // Without a byte-order mark, UTF-16 only where a code page reads too many controls: ASCII
  // letters taken in pairs are CJK ideographs, too.
  if (!bom_le && !bom_be && (r.share() < kTextShare || code_page_share >= kTextShare))
    return std::nullopt;
  return Chosen{r,
                form_name(r, bytes, bom_le || bom_be, (little ? le_scripts : be_scripts).name())};
}

// UTF-32 holds three zeros in four bytes for the letters of most scripts, which no other
// reading takes for text; its byte-order mark is UTF-16's followed by two zeros.
std::optional<Chosen> as_utf32(std::span<const std::uint8_t> bytes, double code_page_share) {
  if (bytes.size() < 4 || code_page_share >= kTextShare)
    return std::nullopt;
  const bool bom_le = bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0;
  const bool bom_be = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF;
  Scripts le_scripts, be_scripts;
  const Reading le = read_utf32(bytes, true, [&](std::uint32_t c) { le_scripts.add(c); });
  const Reading be = read_utf32(bytes, false, [&](std::uint32_t c) { be_scripts.add(c); });
  const bool little = bom_le || (!bom_be && le.share() >= be.share());
  const Reading& r = little ? le : be;
  if (r.share() < kTextShare)
    return std::nullopt;
  return Chosen{r,
                form_name(r, bytes, bom_le || bom_be, (little ? le_scripts : be_scripts).name())};
}

std::optional<Chosen> as_double_byte(std::span<const std::uint8_t> bytes, std::size_t high) {
  if (high * 10 < bytes.size())
    return std::nullopt;
  std::optional<Chosen> best;
  // EUC first: where Big5 reads the bytes as well, the stricter reading is the likelier.
  for (Form form : {Form::kEuc, Form::kShiftJis, Form::kBig5}) {
    const Reading r = read_double_byte(bytes, form);
    if (r.stray * 100 <= r.chars && (!best || r.stray < best->reading.stray))
      best = Chosen{r, form_name(r, bytes, false, "")};
  }
  return best;
}

Chosen choose_reading(std::span<const std::uint8_t> bytes) {
  const Reading page = read_code_page(bytes);
  if (auto wide = as_utf32(bytes, page.share()))
    return *wide;
  if (auto wide = as_utf16(bytes, page.share()))
    return *wide;
  const auto high = static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; }));
  if (high == 0)
    return Chosen{Reading{Form::kAscii, page.chars, page.stray, 0}, "ASCII"};
  Scripts scripts;
  const Reading utf8 = read_utf8(bytes, [&](std::uint32_t c) { scripts.add(c); });
  // UTF-8 when its sequences hold most bytes above 127 (a code page's letters seldom make one);
  // those they do not hold are its stray characters.
  if (utf8.wide > 0 && (utf8.stray - page.stray) * 5 <= high)
    return Chosen{utf8, form_name(utf8, bytes, false, scripts.name())};
  if (auto dbcs = as_double_byte(bytes, high))
    return *dbcs;
  return Chosen{page, form_name(page, bytes, false, "")};
}

// A DOS file may end in ^Z and what follows it in its last record, or in zeros up to a record
// (a run of them: one zero may be the last half of a UTF-16 character).
std::span<const std::uint8_t> without_padding(std::span<const std::uint8_t> plain) {
  std::size_t end = plain.size();
  while (end > 0 && plain[end - 1] == 0)
    --end;
  if (plain.size() - end < 4)
    end = plain.size();
  while (end > 0 && plain[end - 1] == 0x1A)
    --end;
  const auto head = plain.first(end);
  const auto eof =
      static_cast<std::size_t>(std::find(head.begin(), head.end(), 0x1A) - head.begin());
  // A ^Z near the end ends the text; what stands after it is the rest of the last record.
  if (eof < end && end - eof <= 128)
    end = eof;
  return plain.first(end);
}

// Text that people wrote in a code page separates its words and lines with ASCII blanks and
// line ends, whatever its letters: one in six bytes in Russian, one in eighty at least in a
// screen of box drawing. Bytes of which fewer are (none, or a few by chance) are something else
// read as letters: the twin of an ASCII or UTF-32 text under a keyword that deciphers it with
// bit 7 set in every byte, or of a binary file whose bytes repeat.
constexpr std::size_t kWordsBytes = 64;
constexpr std::size_t kBytesPerSeparator = 100;

bool separated(std::span<const std::uint8_t> bytes) {
  const auto separators =
      static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return b == ' ' || b == '\n' || b == '\r' || b == '\t';
      }));
  return separators * kBytesPerSeparator >= bytes.size();
}

std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string verdict_words(const Chosen& c, std::size_t lines) {
  std::string words = "reads as " + c.name + " text, " + count_of(lines, "line", "lines") + ", ";
  if (c.reading.stray == 0)
    return words + "every character text";
  char share[32];
  std::snprintf(share, sizeof share, "%.1f %%", 100 * c.reading.share());
  return words + share + " of its characters text (" + count_of(c.reading.stray, "stray", "stray") +
         ")";
}

}  // namespace

TextVerdict text_verdict(std::span<const std::uint8_t> plain) {
  TextVerdict v;
  v.size = plain.size();
  const auto body = without_padding(plain);
  if (body.empty())
    return v;
  const Chosen chosen = choose_reading(body);
  if (chosen.reading.form == Form::kCodePage && body.size() >= kWordsBytes && !separated(body))
    return v;
  v.share = chosen.reading.share();
  v.stray = chosen.reading.stray;
  v.form = chosen.name;
  v.score = text_bits(body) / static_cast<double>(body.size());
  const bool wide = chosen.reading.wide * 10 >= chosen.reading.chars;
  const double loosest = wide                          ? kLoosestWideBits
                         : body.size() >= kLearntBytes ? kLoosestBits
                                                       : kLoosestShortBits;
  v.text = v.share >= kTextShare && v.score >= loosest;
  if (!v.text)
    return v;
  const auto lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) +
                     (body.back() != '\n' ? 1 : 0);
  v.words = verdict_words(chosen, lines);
  const bool clean = static_cast<double>(v.stray) <=
                     std::max(2.0, kLikelyStray * static_cast<double>(chosen.reading.chars));
  v.grade = v.size >= kLikelyBytes && clean ? Grade::kLikely : Grade::kUncertain;
  return v;
}

Grade grade_text(const TextVerdict& best, const TextVerdict* next) {
  if (!best.text || best.grade != Grade::kLikely)
    return Grade::kUncertain;
  if (next != nullptr && next->text &&
      (best.score - next->score) * static_cast<double>(best.size) < kMarginBits)
    return Grade::kUncertain;
  return Grade::kLikely;
}

double text_quick_score(std::span<const std::uint8_t> sample) {
  // The first bytes say as much as the whole of a sample about a stray byte or a wrong keyword,
  // at a fraction of the cost for the thousands of candidates a scan lets through.
  constexpr std::size_t kQuickBytes = 16 << 10;
  const auto part = sample.first(std::min(sample.size(), kQuickBytes));
  return part.empty() ? 0 : text_bits(part) / static_cast<double>(part.size());
}

}  // namespace tarnwell::recover::detail
