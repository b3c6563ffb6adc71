// Lines 2256 to 2410: the key schedule as the dialog and the batch run enter it, with the
// D display that lists the schedule while it is built.
#include <cstddef>
#include <optional>

#include "console/console.h"
#include "shell/keywords.h"

namespace tarnwell::shell {
namespace {

constexpr int kDisplayChoice = 'D';

void show_codes(console::Console& con, const cipher::KeySchedule& ks) {
  con.print("                           1st    2nd    3rd    4th");
  con.end_line();
  // The codes are the keyword's characters: the row is built in a string that wipes itself.
  platform::SecretString codes("           Keyword Codes  ");
  for (std::size_t pair = 0; pair < ks.kwhex.size(); ++pair)
    codes.append(pair == 0 ? "" : "   ").append(ks.kwhex[pair]);
  con.print(codes);
  con.end_line();
  console::Mask dec("           Hex - Dec       ###    ###    ###    ###");
  for (int code : {ks.kwcode[0], ks.kwcode[1], ks.kwcode[2], ks.kwcode[3]})
    con.print_masked(dec, code);
  con.end_line();
  console::Mask loop("           Loop Pointers   ###    ###    ###");
  for (int ptr : ks.loopptr)
    con.print_masked(loop, ptr);
  con.end_line();
  console::Mask seed("           Random Seed                          ###");
  con.print_masked(seed, ks.rndseed);
  con.end_line();
  con.end_line();
}

}  // namespace

void build_schedule(console::Console& con, const Keywords& keywords, cipher::KeySchedule& ks,
                    bool batch) {
  con.line(lines::kKeywordLengthCheck);
  if (!cipher::keyword_long_enough(keywords.keyword)) {
    con.print_blanks(16);
    con.print("You MUST enter 8 hex characters for Keyword");
    con.end_line();
    if (batch)
      throw console::GotoParamError{};
    throw KeywordRefused{};
  }

  con.line(lines::kKeywordCodes);
  const bool display = !batch && con.results.anscode == kDisplayChoice;
  cipher::KeySchedule next = ks;
  cipher::derive_codes(keywords.keyword, next);
  // Everything the D display lists is key material, its labels with it.
  std::optional<console::KeyMaterialCells> key_material;
  if (display)
    key_material.emplace(con.screen());
  if (display) {
    show_codes(con, next);
    con.line(lines::kTableHeading);
    con.print_blanks(25);
    con.print("Random number array for seed ");
    con.print_number(next.rndseed);
    con.end_line();
  }

  con.line(lines::kTableFill);
  console::Mask entry("### ");
  cipher::fill_table(next.rndseed, next.rndtab, [&](int, int value) {
    con.line(lines::kTableNextEntry);
    if (display)
      con.print_masked(entry, value);
  });
  cipher::lay_out_tables(next.rndtab, next.tables);
  ks = next;
  cipher::wipe(next);
  key_material.reset();

  con.line(lines::kScheduleEnd);
  con.end_line();
  if (!batch)
    con.press_any_key();
}

bool keyword_selected(const cipher::KeySchedule& ks) {
  return ks.loopptr[0] != 0;
}

}  // namespace tarnwell::shell
