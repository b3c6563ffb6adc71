// Lines 1020 to 1210: the two title screens with the program's notice text.
#include "shell/screens.h"

namespace tarnwell::shell {
namespace {

// At most 64 characters on the first screen and 63 on the second, so that with their indents
// of 8 and 10 columns every line fits the row.
constexpr std::array<std::string_view, kNoticeLines> kNotice = {
    // First screen.
    "                TARNWELL  Version 1.0  2026-12-20",
    "",
    "      This version supersedes all earlier versions of TARNWELL.",
    "",
    "                    KORVAN Shareware",
    "                 100 Example Street",
    "                      Exampleton, EX 00000",
    "                         (555) 555-0100",
    "                     Mail: tarnwell@example.org",
    "",
    "TARNWELL enciphers and deciphers files and short test strings",
    "with a keyword of 8 hexadecimal characters. The keyword gives",
    "four codes, three loop pointers and the seed of a table of 256",
    "random numbers; each byte is combined with three table entries.",
    "Running the cipher text through again with the same keyword",
    "gives back the clear text, so one operation serves both ways.",
    // Second screen.
    "A whole file can also be processed in one run, without screens:",
    "     TARNWELL /KW=keyword /FI=infile /FO=outfile",
    "The keyword is held in memory only and never written to disk.",
    "Keep each keyword safe: no file can be deciphered without it,",
    "and a lost keyword cannot be recovered from the program.",
    "Please send reports and suggestions to the address above.",
    "",
    "                     Disclaimer",
    "",
    "This program is provided as is, without warranty of any kind,",
    "express or implied. The whole risk of its use lies with you.",
    "Its cipher is a legacy format, kept so that files made by",
    "earlier versions can still be read. It is not modern",
    "cryptography and must not be relied on to protect sensitive",
    "data: use a current, reviewed encryption tool for that.",
    "No liability is accepted for any loss of data or of profit.",
};

// Prints kNoticePerScreen lines starting at the zero-based index `first`: 0 gives entries 0 to 15,
// and 16 gives 16 to 31. The index is not checked, so `first` must leave a full screen of entries
// ahead of it.
void show_notice(console::Console& con, int first, int indent) {
  for (int i = first; i < first + kNoticePerScreen; ++i) {
    con.print_blanks(indent);
    con.print(kNotice[i]);
    con.end_line();
  }
}

// Line 1020.
void first_title_screen(Program& prog) {
  console::Console& con = prog.con;
  con.line(lines::kFirstTitle);
  // start_up merely stores the colour pair in con.colours. Setting it here, ahead of the clear,
  // puts it in force before anything on this screen is drawn.
  con.set_colours(con.colours.fg, con.colours.bg);
  con.clear();
  con.end_line();
  // The string printed next carries sixteen blanks of its own, which add to this tab; changing
  // either one moves the heading.
  con.tab(16);
  con.print("                KORVAN Shareware");
  con.end_line();
  con.end_line();
  con.print_blanks(26);
  con.print("User-Supported Software");
  con.end_line();
  con.end_line();
  show_notice(con, 0, 8);
}

// Line 1050.
void second_title_screen(Program& prog) {
  console::Console& con = prog.con;
  con.line(lines::kSecondTitle);
  // The wait comes before the clear, so the first title screen stays readable until a key is
  // pressed. The colours are not set again, because first_title_screen has already applied them.
  con.press_any_key();
  con.clear();
  con.end_line();
  // Thirty-six blanks before the eight letters centre the name on a row of 80 columns.
  con.print_blanks(36);
  con.print("TARNWELL");
  con.end_line();
  con.end_line();
  show_notice(con, kNoticePerScreen, 10);
  con.end_line();
}

}  // namespace

// The array and the literals its views point at have static storage, so the returned reference
// stays valid for the whole run.
const std::array<std::string_view, kNoticeLines>& notice_text() {
  return kNotice;
}

// The order matters: the second screen relies on the colours set by the first and begins with the
// key wait that ends it. The wait below does the same for the second screen, before the final
// clear removes it.
void title_screens(Program& prog) {
  first_title_screen(prog);
  second_title_screen(prog);
  prog.con.line(lines::kTitlesCleared);
  prog.con.press_any_key();
  prog.con.clear();
}

}  // namespace tarnwell::shell
