// The report of --recover and --check: a row for each file and keyword found for it, written in
// the form a person reads, or as lines of TSV or JSON for a script. A script can split a run by
// folder and join the lines of the parts: each line stands alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::cli {

enum class ReportForm { kHuman, kTsv, kJson };

// The form of a --format name: "human", "tsv" or "json".
std::optional<ReportForm> report_form(std::string_view name);

enum class FileState {
  kEnciphered,  // a keyword deciphers it
  kPlain,       // it already reads as text or verifies as a kind of file
  kUnknown,     // neither was found
};

// "enciphered", "plain", "unknown".
std::string_view state_name(FileState state);

struct Row {
  std::string file;  // as named or found
  FileState state = FileState::kUnknown;
  std::string keyword;   // empty: none
  std::string grade;     // "verified", "likely" or "uncertain"; empty without a keyword
  std::string type;      // what the file is or deciphers to, when a check said so
  std::string evidence;  // what showed it; for an unknown file, why and what to try
  std::string written;   // the output's name ("-": standard output); empty when none
};

// The fields file, state, keyword, grade, type, evidence and written, joined by tabs; a tab, a
// line end, a carriage return and a backslash inside a field as \t, \n, \r and \\.
std::string tsv_line(const Row& row);

// One JSON object with the same fields, all strings.
std::string json_line(const Row& row);

// `bytes` as a JSON string. A byte that is no part of a UTF-8 character (a file name may hold
// any) is written as \udcXX, XX its value, the escape that Python's "surrogateescape" reads
// back into the same byte.
std::string json_string(std::string_view bytes);

// The human form of --recover: "KEYWORD<TAB>GRADE<TAB>EVIDENCE", the file's name and a tab in
// front when `named`.
std::string keyword_line(const Row& row, bool named);

// What a plain file's row says of it: "it already reads as text (EVIDENCE)", "it already
// verifies as png (EVIDENCE)".
std::string plain_words(const Row& row);

// The human form of --check: "FILE: enciphered with KEYWORD (GRADE): EVIDENCE",
// "FILE: plain: it already reads as text (EVIDENCE)", "FILE: unknown: EVIDENCE".
std::string check_line(const Row& row);

}  // namespace tarnwell::cli
