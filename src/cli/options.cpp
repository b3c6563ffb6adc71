#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#include "recover/recover.h"

namespace tarnwell::cli {
namespace {

// Long-only options have ids past every character.
enum LongOnly : int {
  kInPlace = 256,
  kKeywordFd,
  kKeywordEnv,
  kStrict,
  kFrom,
  kRecover,
  kKnown,
  kType,
  kWrite,
  kAll,
  kOutputDir,
  kCheck,
  kTry,
  kTryFile,
  kFormat,
  kDosText,
};

constexpr OptionSpec kOptions[] = {
    {'k', "keyword-file", 'k', "FILE", "read the keyword from the first line of FILE"},
    {kKeywordFd, "keyword-fd", 0, "N", "read the keyword from the first line of descriptor N"},
    {kKeywordEnv, "keyword-env", 0, "VAR", "take the keyword from environment variable VAR"},
    {'o', "output", 'o', "OUTPUT", "write the result of the one input to OUTPUT ('-': stdout)"},
    {'c', "stdout", 'c', nullptr, "write the results to standard output"},
    {'S', "suffix", 'S', "SUFFIX",
     "write FILE to FILE+SUFFIX, or FILE+SUFFIX back to FILE (the same command both ways)"},
    {kInPlace, "in-place", 0, nullptr, "replace each file safely by its result"},
    {kOutputDir, "output-dir", 0, "DIR",
     "write each result to DIR under its name, the folders below a directory of -r mirrored "
     "(made as needed), so the originals stay as they are"},
    {'f', "force", 'f', nullptr, "overwrite existing outputs"},
    {'r', "recursive", 'r', nullptr, "transform the files in directories and below"},
    {'L', "follow-links", 'L', nullptr, "with -r, follow symbolic links found in directories"},
    {'j', "jobs", 'j', "N", "transform up to N files at once (default: one per processor)"},
    {kFrom, "from", 0, "N",
     "start at byte N of the stream: only bytes N on are read and written (with --in-place, in "
     "the file itself; this finishes an in-place job interrupted at byte N)"},
    {kStrict, "strict", 0, nullptr, "refuse a keyword that is not 8 hexadecimal characters"},
    {kRecover, "recover", 0, nullptr,
     "find the keyword of each FILE from the file alone: a line per keyword, the keyword, a "
     "tab, its grade (verified, likely or uncertain), a tab and the evidence; with -o, -c, -S, "
     "--in-place or --output-dir each file deciphered with it, unless the keyword is uncertain "
     "or the file is already plain (exit status 3: a file without a verified or likely keyword)"},
    {kCheck, "check", 0, nullptr,
     "say what each FILE is, changing nothing: enciphered (its keyword, grade and evidence), "
     "plain (it already reads as text or verifies as a kind of file) or unknown"},
    {kTry, "try", 0, "KEYWORD",
     "with --recover or --check, a keyword to try first on each file (repeatable); hidden from "
     "the process list once read, but seen until then and kept by the shell: prefer --try-file"},
    {kTryFile, "try-file", 0, "FILE",
     "with --recover or --check, keywords to try first, one a line (repeatable); -k, "
     "--keyword-fd and --keyword-env give one too"},
    {kKnown, "known", 0, "OFFSET=HEX",
     "with --recover, plain bytes known to stand at byte OFFSET, as hex pairs or as "
     "OFFSET=text:WORDS (repeatable)"},
    {kType, "type", 0, "TYPE", "with --recover, look for this kind of file only:"},
    {kWrite, "write", 0, "OUT", "with --recover, the same as -o OUT"},
    {kAll, "all", 0, nullptr,
     "with --recover, list every keyword that verifies, not only the best, and decipher a file "
     "whose best keyword is uncertain"},
    {kFormat, "format", 0, "FORM",
     "with --recover or --check, the report as human (the default), tsv or json: a line per "
     "file and keyword, with the fields file, state, keyword, grade, type, evidence, written"},
    {kDosText, "dos-text", 0, nullptr,
     "with --recover, write a file found to be text in UTF-8 from code page 437, CR LF as LF, "
     "without a final ^Z"},
    {'q', "quiet", 'q', nullptr, "no progress bar and no warnings"},
    {'v', "verbose", 'v', nullptr, "a line for each file done"},
    {'h', "help", 'h', nullptr, "show this text"},
    {'V', "version", 'V', nullptr, "show the version"},
};

// getopt_long gives a long option's place in kOptions past this, so that a refused long option
// is told apart from a refused short one of the same letter.
constexpr int kLongOptionBase = 1000;

// A whole decimal number with no sign, or nothing.
std::optional<std::uint64_t> whole_number(const char* text) {
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, err] = std::from_chars(text, end, value);
  if (err != std::errc() || stop != end || stop == text)
    return std::nullopt;
  return value;
}

std::uint64_t number_argument(const char* option, const char* text, std::uint64_t least,
                              std::uint64_t most) {
  const auto value = whole_number(text);
  if (!value || *value < least || *value > most)
    throw UsageError(std::string("--") + option + " wants a whole number from " +
                     std::to_string(least) + (most == UINT64_MAX ? " on" : " to ") +
                     (most == UINT64_MAX ? "" : std::to_string(most)) + ", not '" + text + "'");
  return *value;
}

const OptionSpec& spec_of(int id) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.id == id)
      return spec;
  }
  throw std::logic_error("no option with this id");
}

void set_keyword_source(Options& opts, KeywordSource source) {
  if (opts.keyword.from != KeywordFrom::kTerminal)
    throw UsageError(
        "give the keyword one way only (--keyword-file, --keyword-fd or --keyword-env)");
  opts.keyword = std::move(source);
}

// The keyword's text copied out of argv and overwritten there, as the DOS road hides /KW=.
void take_try(Options& opts, char* arg) {
  opts.tries.emplace_back(arg);
  std::memset(arg, '*', std::strlen(arg));
}

// The options of the keyword search; false for any other.
bool apply_recovery(Options& opts, int id, char* arg) {
  switch (id) {
    case kRecover:
      opts.recover = true;
      return true;
    case kCheck:
      opts.check = true;
      return true;
    case kTry:
      take_try(opts, arg);
      return true;
    case kTryFile:
      opts.try_files.emplace_back(arg);
      return true;
    case kFormat:
      opts.format = arg;
      return true;
    case kDosText:
      opts.dos_text = true;
      return true;
    case kKnown:
      opts.known.emplace_back(arg);
      return true;
    case kType:
      opts.type = arg;
      return true;
    case kWrite:
      opts.output = arg;
      return true;
    case kAll:
      opts.all = true;
      return true;
    default:
      return false;
  }
}

// The options of what the run says; false for any other.
bool apply_what_is_said(Options& opts, int id) {
  switch (id) {
    case 'q':
      opts.quiet = true;
      return true;
    case 'v':
      opts.verbose = true;
      return true;
    case 'h':
      opts.help = true;
      return true;
    case 'V':
      opts.version = true;
      return true;
    default:
      return false;
  }
}

// The options of where results go; false for any other.
bool apply_destination(Options& opts, int id, const char* arg) {
  switch (id) {
    case 'o':
      opts.output = arg;
      return true;
    case 'c':
      opts.to_stdout = true;
      return true;
    case 'S':
      if (*arg == '\0')
        throw UsageError("-S wants a suffix that is not empty");
      opts.suffix = arg;
      return true;
    case kInPlace:
      opts.in_place = true;
      return true;
    case kOutputDir:
      if (*arg == '\0')
        throw UsageError("--output-dir wants a folder's name");
      opts.output_dir = arg;
      return true;
    case 'f':
      opts.force = true;
      return true;
    default:
      return false;
  }
}

void apply(Options& opts, int id, char* arg) {
  switch (id) {
    case 'k':
      set_keyword_source(opts, {KeywordFrom::kFile, arg, -1});
      break;
    case kKeywordFd:
      set_keyword_source(opts,
                         {KeywordFrom::kDescriptor, "",
                          static_cast<int>(number_argument("keyword-fd", arg, 0, 1'000'000))});
      break;
    case kKeywordEnv:
      set_keyword_source(opts, {KeywordFrom::kEnvironment, arg, -1});
      break;
    case 'r':
      opts.recursive = true;
      break;
    case 'L':
      opts.follow_links = true;
      break;
    case 'j':
      opts.jobs = static_cast<unsigned>(number_argument("jobs", arg, 1, 4096));
      break;
    case kFrom:
      opts.from = number_argument("from", arg, 0, INT64_MAX);
      break;
    case kStrict:
      opts.strict = true;
      break;
    default:
      if (!apply_destination(opts, id, arg) && !apply_recovery(opts, id, arg) &&
          !apply_what_is_said(opts, id))
        throw std::logic_error("an option without a case");
  }
}

// The long options whose names start with `typed` (cut at its '='): the one named exactly, or
// every one it is a prefix of.
std::vector<const OptionSpec*> long_options_named(std::string_view typed) {
  const std::string_view name = typed.substr(0, typed.find('='));
  std::vector<const OptionSpec*> found;
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.long_name)
      return {&spec};
    if (std::string_view(spec.long_name).starts_with(name))
      found.push_back(&spec);
  }
  return found;
}

// Why getopt refused the long option it stopped at, argv[optind - 1].
std::string long_option_refusal(char** argv) {
  const std::string_view typed = std::string_view(argv[optind - 1]).substr(2);
  const std::string name = "--" + std::string(typed.substr(0, typed.find('=')));
  const std::vector<const OptionSpec*> found = long_options_named(typed);
  if (found.empty())
    return "unknown option " + name;
  if (found.size() == 1)
    return "option --" + std::string(found.front()->long_name) + " takes no value";
  std::string which;
  for (std::size_t i = 0; i < found.size(); ++i)
    which += std::string(i == 0                  ? ""
                         : i + 1 == found.size() ? " or "
                                                 : ", ") +
             "--" + found[i]->long_name;
  return "option " + name + " is ambiguous: " + which;
}

// The option getopt refused and why; `value` is its getopt_long value (optopt).
std::string refusal(char** argv, int value, bool missing_argument) {
  const bool is_long = value == 0 || value >= kLongOptionBase;
  if (missing_argument) {
    const OptionSpec& spec = is_long ? kOptions[value - kLongOptionBase] : spec_of(value);
    const std::string name =
        is_long ? std::string("--") + spec.long_name : std::string("-") + static_cast<char>(value);
    return "option " + name + " wants " + spec.argument;
  }
  if (is_long)
    return long_option_refusal(argv);
  return std::string("unknown option -") + static_cast<char>(value);
}

// `help` wrapped into the column of option texts, starting after `used` characters of the
// option's own name.
std::string help_lines(std::size_t used, std::string_view help) {
  constexpr std::size_t kColumn = 26;
  constexpr std::size_t kWidth = 79;
  std::string out =
      used < kColumn ? std::string(kColumn - used, ' ') : "\n" + std::string(kColumn, ' ');
  std::size_t line = kColumn;
  while (!help.empty()) {
    const std::size_t cut = help.find(' ');
    const std::string_view word = help.substr(0, cut);
    if (line > kColumn && line + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kColumn, ' ');
      line = kColumn;
    } else if (line > kColumn) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    help = cut == std::string_view::npos ? std::string_view() : help.substr(cut + 1);
  }
  return out + "\n";
}

// An option's text for the usage; --type's names the types from the search's own table.
std::string help_of(const OptionSpec& spec) {
  std::string help = spec.help;
  if (spec.id == kType)
    help.append(" ").append(recover::type_names());
  return help;
}

}  // namespace

std::span<const OptionSpec> option_table() {
  return kOptions;
}

Options parse_options(int argc, char** argv) {
  std::vector<option> longs;
  std::string shorts = ":";  // ':' first: a missing argument is told apart from an unknown option
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionSpec& spec = kOptions[i];
    longs.push_back({spec.long_name, spec.argument ? required_argument : no_argument, nullptr,
                     kLongOptionBase + static_cast<int>(i)});
    if (spec.short_name != 0) {
      shorts += spec.short_name;
      if (spec.argument)
        shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  Options opts;
  opterr = 0;
  optind = 0;  // 0 makes glibc start afresh, so a process may parse more than once
  int id;
  while ((id = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1) {
    if (id == '?' || id == ':')
      throw UsageError(refusal(argv, optopt, id == ':'));
    apply(opts, id >= kLongOptionBase ? kOptions[id - kLongOptionBase].id : id, optarg);
    if (opts.help || opts.version)
      return opts;  // what follows is not read, as no run follows
  }
  for (int i = optind; i < argc; ++i)
    opts.inputs.emplace_back(argv[i]);
  return opts;
}

std::string options_usage() {
  std::string text =
      "Usage: tarnwell [OPTIONS] [FILE...]              for scripts and pipelines\n"
      "\n"
      "With no FILE, or FILE '-', standard input is transformed to standard output.\n"
      "The keyword is asked on the terminal unless one of the first three options\n"
      "gives it.\n"
      "\n";
  for (const OptionSpec& spec : kOptions) {
    std::string left = "  ";
    left += spec.short_name ? std::string("-") + spec.short_name + ", " : std::string("    ");
    left += std::string("--") + spec.long_name;
    if (spec.argument)
      left += std::string(" ") + spec.argument;
    text += left + help_lines(left.size(), help_of(spec));
  }
  text +=
      "\n"
      "A file given with none of -o, -c, -S, --in-place or --output-dir is refused.\n"
      "Names are used exactly as given.\n"
      "\n"
      "Exit status: 0 all done, 1 a usage or keyword error, 2 a file failed, 128+n\n"
      "stopped by signal n; with --recover or --check, 3 when a file has no verified\n"
      "or likely keyword (with --check or an output, a file already plain needs none).\n";
  return text;
}

}  // namespace tarnwell::cli
