// Lines 2670 to 3050: the test-strings screen. A run makes or reads its records, shows them as
// clear text, enciphers them as one stream, then restarts the stream and deciphers them, and
// goes back to the option screen.
#include "teststrings/teststrings.h"

#include <array>
#include <cstdint>
#include <span>

namespace tarnwell::teststrings {
namespace {

constexpr std::string_view kSourceLetters = "ABCD";
constexpr std::array<std::string_view, 4> kSourceTexts = {
    "characters with ASCII codes 32 to 127",
    "characters with ASCII codes  0 to 127",
    "100 character _",
    "characters entered from keyboard",
};
enum Source { kPrintable = 1, kAllCodes = 2, kFill = 3, kKeyboard = 4 };

constexpr int kFillLength = 100;
constexpr int kBlankedWidth = 79;

// Everything one visit of the screen works with. Slot 0 of the records is never used.
struct Run {
  console::Console& con;
  const cipher::KeySchedule& ks;
  cipher::CipherState& cs;
  files::Timer& timer;
  platform::Clock& clock;
  std::array<std::string, kMaxRecords + 1> rec{};
  int reccount = 0;
};

// Line 1970 on a record held as bytes in a string.
std::string run_engine(Run& run, const std::string& textin) {
  std::string textout(textin.size(), '\0');
  const std::span<const std::uint8_t> in(reinterpret_cast<const std::uint8_t*>(textin.data()),
                                         textin.size());
  const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(textout.data()),
                                    textout.size());
  files::engine_call(run.con, run.ks, run.cs, in, out);
  return textout;
}

void draw_option_screen(console::Console& con) {
  con.clear();
  con.end_line();
  con.print_blanks(25);
  con.print("ENCRYPT & DECRYPT TEST STRINGS");
  con.end_line();
  con.end_line();
  for (std::size_t i = 0; i < kSourceTexts.size(); ++i) {
    con.print_blanks(20);
    con.print(std::string(1, kSourceLetters[i]) + " String of " + std::string(kSourceTexts[i]));
    con.end_line();
  }
  con.end_line();
  con.print_blanks(26);
  con.print("Press Esc to return to MENU");
  con.end_line();
  con.end_line();
  con.print_blanks(30);
  con.print("Enter Option Letter ");
  con.single_key();
}

// Line 2670: the option screen, drawn again until the key is a source letter or Esc. Returns
// the source, or 0 for Esc.
int choose_source(console::Console& con) {
  for (;;) {
    con.line(lines::kTestStrings);
    draw_option_screen(con);
    if (con.results.esckey != 0)
      return 0;
    const auto pos = kSourceLetters.find(con.results.answer.front());
    if (pos != std::string_view::npos)
      return static_cast<int>(pos) + 1;
  }
}

// Line 2780, source C: the fill character, or nothing for Esc.
std::optional<std::string> ask_fill_character(console::Console& con) {
  con.line(lines::kFillCharacterPrompt);
  con.print_blanks(30);
  con.print("Enter character ");
  con.single_key();
  if (con.results.esckey != 0)
    return std::nullopt;
  return con.results.answer;
}

// Line 2800: asks on the next row until the count is 1 to 10; no message.
int ask_record_count(console::Console& con) {
  for (;;) {
    con.line(lines::kRecordCountPrompt);
    con.print_blanks(15);
    con.print("Number of records to encrypt - 10 or less ");
    if (const auto count = record_count(con.read_line()))
      return *count;
  }
}

// Line 1740.
void record_prompt(console::Console& con, int recno) {
  con.line(lines::kRecordPrompt);
  con.print("Enter record ");
  con.print_number(recno);
  con.print("- maximum 78 chars - press Esc to end keyboard input");
  con.end_line();
}

// Line 2850: blanks the prompt row and the edited row, and goes back to the prompt row, where
// the record's clear text is then shown.
void blank_prompt_rows(console::Console& con) {
  con.line(lines::kBlankPromptRows);
  con.locate(con.row() - 2, 1);
  con.print_blanks(kBlankedWidth);
  con.end_line();
  con.print_blanks(kBlankedWidth);
  con.end_line();
  con.locate(con.row() - 2, 1);
}

// Line 2830: one record typed at the keyboard. False when Esc ended the entry.
bool typed_record(Run& run, int recno) {
  console::Console& con = run.con;
  con.line(lines::kKeyboardRecord);
  record_prompt(con, recno);
  run.rec[recno].clear();
  con.line_editor();
  run.rec[recno] = con.results.edline;
  blank_prompt_rows(con);
  return con.results.edcode != platform::code::kEsc;
}

void print_header(console::Console& con, std::string_view mask_text, int recno) {
  console::Mask mask{std::string(mask_text)};
  con.print_masked(mask, recno);
  con.end_line();
}

// Lines 2820 to 2930: makes the records and shows their clear text. Typed records end early
// with Esc, which drops the record being typed.
void make_records(Run& run, int source, const std::string& fill) {
  console::Console& con = run.con;
  con.line(lines::kRecordLoop);
  con.clear();
  for (int recno = 1; recno <= run.reccount; ++recno) {
    switch (source) {
      case kPrintable:
      case kAllCodes:
        con.line(lines::kCodeRangeRecord);
        run.rec[recno] = code_range_record(source == kPrintable ? 32 : 0);
        break;
      case kFill:
        con.line(lines::kFilledRecord);
        run.rec[recno] = console::repeated(kFillLength, fill);
        break;
      case kKeyboard:
        if (!typed_record(run, recno)) {
          run.reccount = recno - 1;
          return;
        }
        break;
    }
    con.line(lines::kClearTextDisplay);
    print_header(con, "Rec No ## Clear Text", recno);
    con.print(run.rec[recno]);
    con.end_line();
  }
}

// Line 2960: the records are enciphered as one stream and replaced by their cipher text.
void encipher_pass(Run& run) {
  console::Console& con = run.con;
  con.line(lines::kCipherPasses);
  run.cs.ctrset = 1;
  for (int recno = 1; recno <= run.reccount; ++recno) {
    print_header(con, "Rec No ## Cipher Text", recno);
    const std::string textin = run.rec[recno];
    std::string textout;
    files::timed_call(run.timer, con, run.clock, 0, [&] { textout = run_engine(run, textin); });
    run.rec[recno] = textout;
    con.print(run.rec[recno]);
    con.end_line();
  }
}

// The stream restarted once more gives the clear text back. The timer's total takes both
// passes' characters here.
void decipher_pass(Run& run) {
  console::Console& con = run.con;
  run.cs.ctrset = 1;
  for (int recno = 1; recno <= run.reccount; ++recno) {
    print_header(con, "Rec No ## Decrypt Clear Text", recno);
    std::string textout;
    files::timed_call(run.timer, con, run.clock,
                      2 * static_cast<std::int64_t>(run.rec[recno].size()), [&] {
                        con.line(lines::kDecipherDisplay);
                        textout = run_engine(run, run.rec[recno]);
                      });
    con.print(textout);
    con.end_line();
  }
}

void finish_run(Run& run) {
  if (run.timer.timeron)
    files::show_statistics(run.timer, run.con);
  run.con.press_any_key();
  run.con.clear();
}

}  // namespace

std::string code_range_record(int first) {
  std::string record;
  for (int code = first; code <= 127; ++code) {
    record.push_back(static_cast<char>(code));
    if (code == 7)
      record.push_back(static_cast<char>(code));
  }
  return record;
}

std::optional<int> record_count(std::string_view typed) {
  const double value = console::numeric_value(console::first_field(typed));
  // Anything that cannot round to 1 - 10 is refused before it is rounded, so a huge value
  // asks again like any other bad count.
  if (!(value >= 0.5 && value <= kMaxRecords + 0.5))
    return std::nullopt;
  const int count = console::round_half_even(value);
  if (count < 1 || count > kMaxRecords)
    return std::nullopt;
  return count;
}

void test_strings(console::Console& con, const cipher::KeySchedule& ks, cipher::CipherState& cs,
                  files::Timer& timer, platform::Clock& clock) {
  Run run{con, ks, cs, timer, clock};
  for (;;) {
    const int source = choose_source(con);
    if (source == 0) {
      con.line(lines::kTestStringsBack);
      return;
    }
    run.reccount = kMaxRecords;
    std::string fill;
    if (source == kFill) {
      auto typed = ask_fill_character(con);
      if (!typed)
        continue;
      fill = *typed;
    }
    if (source != kKeyboard)
      run.reccount = ask_record_count(con);
    make_records(run, source, fill);
    encipher_pass(run);
    decipher_pass(run);
    finish_run(run);
  }
}

}  // namespace tarnwell::teststrings
