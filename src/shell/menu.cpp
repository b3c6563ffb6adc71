// Lines 1780 and 1800: the main menu. A key is dispatched by its position in "SFKTX", which is
// not the order in which the menu lists the functions.
#include "shell/screens.h"
#include "teststrings/teststrings.h"

namespace tarnwell::shell {
namespace {

constexpr std::string_view kMenuLetters = "SFKTX";
enum Choice { kNone = 0, kTestStrings = 1, kFiles = 2, kKeyword = 3, kTimer = 4, kExit = 5 };

constexpr std::array<std::string_view, 5> kMenuItems = {
    "K  Select Keyword",     "T  Turn Timer Off/On", "S  Encrypt & Decrypt Test Strings",
    "F  Process Disk Files", "X  Exit/End Program",
};

// Line 1780: the menu screen and its key. Drawing it with the timer on starts the timer's
// counters afresh.
int draw_menu(Program& prog) {
  console::Console& con = prog.con;
  con.line(lines::kMainMenu);
  con.clear();
  if (prog.timer.timeron)
    files::zero_counters(prog.timer, con);
  con.end_line();
  con.print_blanks(34);
  con.print("TARNWELL MENU");
  con.end_line();
  con.end_line();
  for (std::string_view item : kMenuItems) {
    con.print_blanks(26);
    con.print(item);
    con.end_line();
  }
  con.end_line();
  con.print_blanks(30);
  con.print("Enter Option Letter ");
  con.single_key();
  const auto pos = kMenuLetters.find(con.results.answer.front());
  return pos == std::string_view::npos ? kNone : static_cast<int>(pos) + 1;
}

// A job under the all-zero schedule would copy its text or file unchanged and call that
// cipher text: with no keyword selected yet, the job starts with the keyword dialog, as K.
void select_keyword_if_none(Program& prog) {
  if (!keyword_selected(prog.ks))
    keyword_dialog(prog.con, prog.keywords, prog.ks);
}

[[noreturn]] void file_job(Program& prog) {
  files::FileJob job{prog.con,   prog.clock, prog.ks,     prog.cs,
                     prog.timer, prog.files, prog.filein, prog.fileout};
  files::process_files(job);
}

}  // namespace

void main_menu(Program& prog) {
  for (;;) {
    switch (draw_menu(prog)) {
      case kTestStrings:
        select_keyword_if_none(prog);
        teststrings::test_strings(prog.con, prog.ks, prog.cs, prog.timer, prog.clock);
        break;
      case kFiles:
        select_keyword_if_none(prog);
        file_job(prog);
      case kKeyword:
        keyword_dialog(prog.con, prog.keywords, prog.ks);
        break;
      case kTimer:
        files::timer_screen(prog.timer, prog.con);
        break;
      case kExit:
        return;
      default:
        break;
    }
    prog.con.line(lines::kBackToMenu);
  }
}

}  // namespace tarnwell::shell
