// The options of the command line for scripts: one table that the parser, the usage text and
// the documentation all read, and the settings a command line turns into.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/secret.h"

namespace tarnwell::cli {

// A command line that cannot run as given: exit status 1, the message on stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the keyword comes from. Never from a value on the command line, which other users see
// in the process list and the shell keeps in its history.
enum class KeywordFrom { kTerminal, kFile, kDescriptor, kEnvironment };

struct KeywordSource {
  KeywordFrom from = KeywordFrom::kTerminal;
  std::string name;  // the file or the variable
  int fd = -1;       // the descriptor
};

// The name that stands for standard input or output.
inline constexpr const char* kStdioName = "-";

// Everything a command line asks for.
struct Options {
  KeywordSource keyword;
  std::vector<std::string> inputs;        // as given; empty means standard input
  std::optional<std::string> output;      // -o
  std::optional<std::string> suffix;      // -S
  std::optional<std::string> output_dir;  // --output-dir
  bool to_stdout = false;                 // -c
  bool in_place = false;
  bool force = false;
  bool recursive = false;
  bool follow_links = false;
  bool quiet = false;
  bool verbose = false;
  bool strict = false;
  bool help = false;     // --help anywhere among the options: the whole program's usage
  bool version = false;  // --version, likewise
  unsigned jobs = 0;     // 0: one per processor
  std::optional<std::uint64_t> from;  // --from, given even as 0
  // The search for a forgotten keyword (--recover, or --check that only looks), what narrows
  // it, and what it reports and writes.
  bool recover = false;
  bool check = false;
  std::vector<std::string> known;             // --known OFFSET=HEX, as given
  std::optional<std::string> type;            // --type
  bool all = false;                           // --all
  std::vector<platform::SecretString> tries;  // --try, wiped once read
  std::vector<std::string> try_files;         // --try-file
  std::optional<std::string> format;          // --format
  bool dos_text = false;                      // --dos-text
};

// One row of the option table. `short_name` 0: long form only; `argument` null: a flag.
struct OptionSpec {
  int id;
  const char* long_name;
  char short_name;
  const char* argument;
  const char* help;
};

// Every option, in the order the usage text lists them.
std::span<const OptionSpec> option_table();

// Reads argv[1..] (GNU rules: options and names in any order, "--" ends the options, short
// flags bundle, "-" is a name, a long option may be cut to any prefix that names it alone).
// --help and --version end the reading where they stand. The keyword of a --try is overwritten
// in argv once copied, so that the process list no longer shows it. Throws UsageError.
Options parse_options(int argc, char** argv);

// The usage text of this command line, drawn from the option table.
std::string options_usage();

}  // namespace tarnwell::cli
