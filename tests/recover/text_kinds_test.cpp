// Text of the kinds people wrote, taken from files Debian ships (licences, manual pages, headers,
// configuration, the translations of coreutils' messages) and converted with the C library's
// iconv to the code pages and UTF-16, enciphered with random keywords: the search must find a
// keyword that deciphers each byte for byte from the cipher text alone, and say what it read.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"
#include "support/recover_samples.h"

namespace tarnwell::recover {
namespace {

using samples::Bytes;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(path + ": not installed (scripts/setup.sh test installs it)");
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

Bytes gunzipped(const std::string& path) {
  Bytes out;
  if (!detail::inflate_stream(read_file(path), 31, 16 << 20, false,
                              [&](std::span<const std::uint8_t> piece) {
                                out.insert(out.end(), piece.begin(), piece.end());
                              }))
    throw std::runtime_error(path + ": not a gzip file");
  return out;
}

// The translated messages of a gettext catalogue, one after another.
Bytes translations(const std::string& language) {
  const Bytes mo = read_file("/usr/share/locale/" + language + "/LC_MESSAGES/coreutils.mo");
  const auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, mo.data() + at, 4);
    return v;
  };
  Bytes out;
  const std::uint32_t count = word(8), table = word(16);
  for (std::uint32_t i = 1; i < count; ++i) {  // entry 0 is the catalogue's header
    const std::uint32_t length = word(table + 8 * i), at = word(table + 8 * i + 4);
    for (std::uint32_t k = 0; k < length; ++k)
      out.push_back(mo[at + k] == 0 ? '\n' : mo[at + k]);
    out.push_back('\n');
  }
  return out;
}

// `text` converted from UTF-8; characters the code page lacks are left out.
Bytes converted(const Bytes& text, const std::string& to) {
  iconv_t cd = iconv_open((to + "//IGNORE").c_str(), "UTF-8");
  if (cd == iconv_t(-1))  // NOLINT(performance-no-int-to-ptr): iconv's own failure value
    throw std::runtime_error("iconv cannot convert to " + to);
  Bytes out(text.size() * 4 + 16);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  char* to_bytes = reinterpret_cast<char*>(out.data());
  std::size_t in_left = text.size(), out_left = out.size();
  iconv(cd, &in, &in_left, &to_bytes, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// About `size` bytes of `text` from a line start a third of the way in, ending after a line.
Bytes lines_of(const Bytes& text, std::size_t size) {
  std::size_t from = text.size() > size ? (text.size() - size) / 3 : 0;
  while (from > 0 && text[from - 1] != '\n')
    --from;
  std::size_t to = std::min(text.size(), from + size);
  while (to < text.size() && text[to - 1] != '\n')
    ++to;
  return Bytes(text.begin() + static_cast<std::ptrdiff_t>(from),
               text.begin() + static_cast<std::ptrdiff_t>(to));
}

// The lines of `text` in which Latin letters are rare (messages with no option names or
// format codes in them), up to `size` bytes: prose as a person writes it in a non-Latin script.
Bytes prose_lines(const Bytes& text, std::size_t size) {
  Bytes out;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size() && out.size() < size; ++at) {
    if (text[at] != '\n')
      continue;
    const auto line = std::span(text).subspan(start, at + 1 - start);
    const auto latin = std::count_if(
        line.begin(), line.end(), [](std::uint8_t b) { return b < 0x80 && std::isalpha(b) != 0; });
    if (line.size() > 20 && static_cast<std::size_t>(latin) * 40 < line.size())
      out.insert(out.end(), line.begin(), line.end());
    start = at + 1;
  }
  return out;
}

Bytes with(Bytes bom, const Bytes& text) {
  bom.insert(bom.end(), text.begin(), text.end());
  return bom;
}

Bytes of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

Bytes seq(int last) {
  std::string s;
  for (int i = 1; i <= last; ++i)
    s += std::to_string(i) + "\n";
  return of(s);
}

Bytes csv_of_passwd() {
  Bytes b = read_file("/etc/passwd");
  for (auto& c : b)
    c = c == ':' ? ',' : c;
  return b;
}

// Lines padded with blanks to fixed records, as old databases and listings wrote them.
Bytes padded(const Bytes& text, std::size_t width) {
  Bytes out;
  std::size_t column = 0;
  for (std::uint8_t c : text) {
    if (c == '\n') {
      out.insert(out.end(), width > column ? width - column : 0, ' ');
      column = 0;
    } else {
      ++column;
    }
    out.push_back(c);
  }
  return out;
}

constexpr std::string_view kBatch =
    "@ECHO OFF\r\n"
    "REM Nightly copy of the accounts to the backup disk\r\n"
    "IF \"%1\"==\"\" GOTO USAGE\r\n"
    "SET SOURCE=C:\\ACCOUNTS\\%1\r\n"
    "IF NOT EXIST %SOURCE%\\NUL GOTO MISSING\r\n"
    "XCOPY %SOURCE%\\*.DBF D:\\BACKUP\\%1 /S /E /Y > NUL\r\n"
    "IF ERRORLEVEL 1 GOTO FAILED\r\n"
    "ECHO Copied %1 to D:\\BACKUP.\r\n"
    "GOTO END\r\n"
    ":USAGE\r\n"
    "ECHO Usage: NIGHTLY year (for example NIGHTLY 1996)\r\n"
    "GOTO END\r\n"
    ":MISSING\r\n"
    "ECHO There is no %SOURCE%.\r\n"
    "GOTO END\r\n"
    ":FAILED\r\n"
    "ECHO The copy failed; is the backup disk in drive D?\r\n"
    ":END\r\n"
    "\x1A";

constexpr std::string_view kRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
    "{\\colortbl;\\red0\\green0\\blue0;}\n"
    "\\paperw11906\\paperh16838\\margl1440\\margr1440\n"
    "\\pard\\plain\\f0\\fs24 Dear members,\\par\n"
    "\\pard The annual meeting will be held on {\\b Friday, 12 May} in the small hall. "
    "Please bring the minutes of the last meeting and your membership card.\\par\n"
    "\\pard\\qc {\\i With kind regards,}\\par\n"
    "\\pard\\qc The Secretary\\par\n"
    "}\n";

constexpr std::string_view kTex =
    "\\documentclass[a4paper,11pt]{article}\n"
    "\\usepackage[T1]{fontenc}\n"
    "\\begin{document}\n"
    "\\section{Results}\n"
    "The measured values are listed in Table~\\ref{tab:values}; the mean is\n"
    "$\\bar{x} = \\frac{1}{n}\\sum_{i=1}^{n} x_i = 4.52$ with $\\sigma = 0.31$.\n"
    "\\begin{table}[h]\n"
    "\\centering\n"
    "\\begin{tabular}{lrr}\n"
    "\\hline\n"
    "Sample & Value & Error \\\\\n"
    "A & 4.21 & 0.12 \\\\\n"
    "B & 4.87 & 0.09 \\\\\n"
    "\\hline\n"
    "\\end{tabular}\n"
    "\\caption{Values of the samples.}\\label{tab:values}\n"
    "\\end{table}\n"
    "\\end{document}\n";

constexpr std::string_view kMail =
    "From: Anne Walker <anne@example.org>\r\n"
    "To: committee@example.org\r\n"
    "Subject: Re: the budget for next year\r\n"
    "Date: Mon, 3 Feb 1997 09:14:22 +0100\r\n"
    "Message-ID: <199702030914.AA01234@example.org>\r\n"
    "\r\n"
    "> Could you send the figures before Thursday?\r\n"
    "\r\n"
    "Here they are. The hall costs 1,250 a year, the printing 340 and the\r\n"
    "post about 95. I have left the insurance out until we hear from them.\r\n"
    "\r\n"
    "Anne\r\n";

struct Kind {
  const char* what;
  Bytes plain;
};

std::vector<Kind> kinds() {
  const Bytes ru = translations("ru"), el = translations("el"), ja = translations("ja"),
              zh = translations("zh_CN"), tw = translations("zh_TW"), fr = translations("fr"),
              de = translations("de");
  return {
      {"prose (GPL-3)", lines_of(read_file("/usr/share/common-licenses/GPL-3"), 3000)},
      {"a manual page's source", lines_of(gunzipped("/usr/share/man/man1/ls.1.gz"), 3000)},
      {"C source", lines_of(read_file("/usr/include/stdio.h"), 3000)},
      {"HTML", lines_of(read_file("/usr/share/doc/base-passwd/users-and-groups.html"), 3000)},
      {"INI", read_file("/etc/systemd/journald.conf")},
      {"CSV", csv_of_passwd()},
      {"seq 1 2000", seq(2000)},
      {"seq 1 100", seq(100)},
      {"a batch file", of(kBatch)},
      {"RTF", of(kRtf)},
      {"TeX", of(kTex)},
      {"e-mail, CR LF", of(kMail)},
      {"long runs of blanks",
       padded(lines_of(read_file("/usr/share/common-licenses/GPL-3"), 2000), 200)},
      {"Latin-1", converted(lines_of(fr, 3000), "LATIN1")},
      {"code page 850", converted(lines_of(fr, 3000), "CP850")},
      {"code page 437", converted(lines_of(de, 3000), "CP437")},
      {"code page 866", converted(lines_of(ru, 3000), "CP866")},
      {"KOI8-R", converted(lines_of(ru, 3000), "KOI8-R")},
      // Under the 700 bytes the file's statistics need: found by bit 7 XOR bit 6.
      {"KOI8-R, short", converted(prose_lines(ru, 900), "KOI8-R")},
      {"Windows-1251, short", converted(prose_lines(ru, 1000), "CP1251")},
      {"Windows-1251", converted(lines_of(ru, 3000), "CP1251")},
      {"UTF-8 Cyrillic", lines_of(ru, 3000)},
      {"UTF-8 Greek", lines_of(el, 3000)},
      {"UTF-8 Japanese", lines_of(ja, 3000)},
      {"UTF-8 Chinese", lines_of(zh, 3000)},
      {"Shift JIS", converted(lines_of(ja, 4000), "SHIFT_JIS")},
      {"Big5", converted(lines_of(tw, 12000), "BIG5")},
      {"EUC-JP", converted(lines_of(ja, 4000), "EUC-JP")},
      {"GB2312", converted(lines_of(zh, 4000), "GB2312")},
      {"ISO-8859-7", converted(lines_of(el, 3000), "ISO-8859-7")},
      {"UTF-16 LE Cyrillic", converted(lines_of(ru, 1500), "UTF-16LE")},
      {"UTF-16 BE Japanese", converted(lines_of(ja, 1500), "UTF-16BE")},
      {"UTF-16 LE with BOM, Greek", with({0xFF, 0xFE}, converted(lines_of(el, 1500), "UTF-16LE"))},
      {"UTF-16 BE with BOM, English", with({0xFE, 0xFF}, converted(lines_of(fr, 600), "UTF-16BE"))},
      {"UTF-16 LE, short", converted(lines_of(ru, 200), "UTF-16LE")},
      {"UTF-32 BE, English", converted(lines_of(fr, 1000), "UTF-32BE")},
      {"UTF-32 LE with BOM, Greek",
       with({0xFF, 0xFE, 0, 0}, converted(lines_of(el, 800), "UTF-32LE"))},
  };
}

TEST(TextKinds, EachKindFromTheCipherTextAlone) {
  std::uint32_t seed = 900;
  for (const Kind& k : kinds()) {
    ++seed;
    if (samples::kSanitized && seed % 4 != 0)
      continue;  // the scans are many times slower there; a share of the kinds still runs
    const std::string keyword = samples::random_keyword(seed);
    const Bytes cipher = samples::encipher(k.plain, keyword);
    const Result result = recover(cipher, {});
    if (result.candidates.empty()) {
      ADD_FAILURE() << k.what << ": nothing found, keyword " << keyword;
      continue;
    }
    const Candidate& best = result.candidates.front();
    EXPECT_EQ(decipher(cipher, best.schedule), k.plain)
        << k.what << ", keyword " << keyword << ", found " << best.keyword << " (" << best.evidence
        << ")";
    EXPECT_EQ(best.evidence.rfind("text: reads as ", 0), 0u) << k.what << ": " << best.evidence;
  }
}

TEST(TextKinds, TheVerdictNamesTheEncodingAndScript) {
  const Bytes ru = lines_of(translations("ru"), 2000), ja = lines_of(translations("ja"), 2000);
  const struct {
    const char* what;
    Bytes plain;
    const char* form;
  } cases[] = {
      {"ASCII", seq(300), "ASCII"},
      {"UTF-8 Cyrillic", ru, "UTF-8 in Cyrillic"},
      {"UTF-8 Greek", lines_of(translations("el"), 2000), "UTF-8 in Greek"},
      {"UTF-8 Japanese", ja, "UTF-8 in Japanese"},
      {"UTF-16 LE", converted(ru, "UTF-16LE"), "UTF-16 LE in Cyrillic"},
      {"UTF-16 BE with BOM", with({0xFE, 0xFF}, converted(ja, "UTF-16BE")),
       "UTF-16 BE with byte-order mark in Japanese"},
      {"KOI8-R", converted(ru, "KOI8-R"), "(Cyrillic)"},
      {"code page 866", converted(ru, "CP866"), "code page 866 (Cyrillic)"},
      {"Shift JIS", converted(ja, "SHIFT_JIS"), "Shift JIS (Japanese)"},
      {"Big5", converted(lines_of(translations("zh_TW"), 2000), "BIG5"), "Big5 (Chinese)"},
      {"EUC-JP", converted(ja, "EUC-JP"), "EUC-JP (Japanese)"},
      {"EUC-KR", converted(lines_of(translations("ko"), 2000), "EUC-KR"), "EUC-KR (Korean)"},
      {"GB2312", converted(lines_of(translations("zh_CN"), 2000), "GB2312"), "GB2312 (Chinese)"},
      {"ISO-8859-7", converted(lines_of(translations("el"), 2000), "ISO-8859-7"),
       "ISO-8859-7 (Greek)"},
      {"Windows-1251", converted(ru, "CP1251"), "Windows-1251 (Cyrillic)"},
      {"UTF-32 BE", converted(ru, "UTF-32BE"), "UTF-32 BE in Cyrillic"},
      {"UTF-32 LE with BOM", with({0xFF, 0xFE, 0, 0}, converted(ja, "UTF-32LE")),
       "UTF-32 LE with byte-order mark in Japanese"},
  };
  for (const auto& c : cases) {
    const detail::TextVerdict v = detail::text_verdict(c.plain);
    EXPECT_TRUE(v.text) << c.what;
    EXPECT_NE(v.form.find(c.form), std::string::npos) << c.what << ": " << v.form;
    EXPECT_EQ(v.words.rfind("reads as " + v.form + " text, ", 0), 0u) << v.words;
    EXPECT_EQ(v.grade, Grade::kLikely) << c.what;
  }
}

TEST(TextKinds, BinaryAndBrokenBytesAreNoText) {
  Bytes elf = read_file("/bin/ls");
  elf.resize(4096);
  Bytes random_high(3000);
  std::uint32_t x = 7;
  for (auto& b : random_high) {
    x = x * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(0x80 | x >> 16);
  }
  // Cyrillic UTF-8 with one byte in every hundred broken: text, but no longer likely.
  Bytes broken = lines_of(translations("ru"), 3000);
  for (std::size_t i = 50; i < broken.size(); i += 100)
    broken[i] ^= 0x5A;
  // A keyword may decipher a text with bit 7 of every byte set: each byte is then a letter of
  // some code page, and no blank or line end is left.
  const auto bit_7_set = [](Bytes bytes) {
    for (auto& b : bytes)
      b ^= 0x80;
    return bytes;
  };
  const Bytes ru = lines_of(translations("ru"), 3000);
  const struct {
    const char* what;
    Bytes bytes;
    bool text;
  } cases[] = {
      {"a program", elf, false},
      {"prose with bit 7 set",
       bit_7_set(lines_of(read_file("/usr/share/common-licenses/GPL-3"), 3000)), false},
      {"KOI8-R with bit 7 flipped", bit_7_set(converted(ru, "KOI8-R")), false},
      {"UTF-32 with bit 7 flipped", bit_7_set(converted(ru, "UTF-32BE")), false},
      {"random bytes above 127", random_high, false},
      {"gzip data", read_file("/usr/share/man/man1/ls.1.gz"), false},
      {"UTF-8 with stray bytes", broken, true},
  };
  for (const auto& c : cases) {
    const detail::TextVerdict v = detail::text_verdict(c.bytes);
    EXPECT_EQ(v.text, c.text) << c.what << ": " << v.words;
    EXPECT_NE(v.grade, Grade::kLikely) << c.what;
  }
}

TEST(TextKinds, ShortOrNearlyTiedTextsAreUncertain) {
  // One byte apart: the keyword that deciphers "teeting" reads almost as well as the right one.
  const Bytes note = of("Meeting moved to Tuesday at 10, room 4. Bring the budget, please.\n");
  ASSERT_EQ(note.size(), 66u);
  const struct {
    const char* what;
    Bytes plain;
    const char* keyword;
  } cases[] = {
      {"a 66-byte note", note, "7C3A9E01"},
      {"a 60-byte line", of("All files are in the grey cabinet; the keys are with Mary.\r\n"),
       "51D02E77"},
  };
  for (const auto& c : cases) {
    const Bytes cipher = samples::encipher(c.plain, c.keyword);
    Options options;
    options.all = true;
    const Result result = recover(cipher, options);
    ASSERT_FALSE(result.candidates.empty()) << c.what;
    EXPECT_EQ(result.candidates.front().grade, Grade::kUncertain) << c.what;
    const bool listed =
        std::any_of(result.candidates.begin(), result.candidates.end(),
                    [&](const Candidate& k) { return decipher(cipher, k.schedule) == c.plain; });
    EXPECT_TRUE(listed) << c.what << ": the right keyword is among the candidates";
  }
}

}  // namespace
}  // namespace tarnwell::recover
