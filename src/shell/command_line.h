// The command tail and its switches /KW=, /FI=, /FO=.
#pragma once

#include <string>
#include <string_view>

#include "platform/secret.h"

namespace tarnwell::shell {

enum class TailKind {
  kInteractive,  // fewer than 15 characters: the interactive program
  kParamError,   // a switch missing or out of order: the parameter error report
  kBatch,        // all three switches: the batch run
};

struct ParsedTail {
  TailKind kind = TailKind::kInteractive;
  platform::SecretString keyword;  // the three values, upper-cased and trimmed of blanks;
  std::string filein;              // empty unless kind is kBatch
  std::string fileout;
  // The two names as they were typed, before upper-casing.
  std::string filein_typed;
  std::string fileout_typed;
};

// The program's arguments joined by single blanks, leading blanks removed, decoded from UTF-8
// into code page 437. A character the code page lacks (or a byte that is not UTF-8) becomes
// "?", which no file name may hold and which is no hex digit. It carries the keyword of /KW=,
// as does every copy made of it: they come in the string that wipes itself.
platform::SecretString command_tail(int argc, const char* const* argv);

// a-z and the seven accented letters of code page 437 in upper case.
platform::SecretString upper_case_tail(std::string_view text);

// Takes the tail apart.
ParsedTail parse_command_tail(std::string_view tail);

// Overwrites the keyword's characters in the process's own argument vector with "*", so the
// keyword does not stay in the process list for the whole run: whatever follows a "/KW=", up
// to the next "/FI=", whether the tail is a batch run, a parameter error or interactive.
void scrub_keyword(int argc, char** argv);

// A name taken from the tail as it may be shown: a later "/KW=" is part of the name the output
// switch takes, and what follows it, up to a "/FI=" or the end, is as hidden as in the process
// list.
std::string keyword_hidden(std::string_view name);

}  // namespace tarnwell::shell
