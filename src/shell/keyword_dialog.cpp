// Lines 2200 and 2250: the keyword dialog. It asks how much of the keyword may be seen, shows
// the old keyword, reads a new one and hands it to the key schedule, asking again for as long
// as the schedule refuses it.
#include <utility>

#include "console/console.h"
#include "shell/keywords.h"

namespace tarnwell::shell {
namespace {

constexpr int kVisibleChoice = 'K';
constexpr int kDisplayChoice = 'D';

// Line 2200: the heading and the display choice; the key read stays in con.results.anscode,
// where the key schedule looks for the D display.
void ask_display_choice(console::Console& con, Keywords& keywords) {
  con.line(lines::kKeywordDialog);
  con.clear();
  con.end_line();
  con.print_blanks(30);
  con.print("SELECT KEYWORD");
  con.end_line();
  con.end_line();
  con.print_blanks(16);
  con.print("Press Enter for NO visible display of Keyword OR");
  con.end_line();
  con.print_blanks(16);
  con.print("Press K for a visible display of Keyword only OR");
  con.end_line();
  con.print_blanks(16);
  con.print("Press D for display of pointers and random numbers ");
  con.single_key();

  const int choice = con.results.anscode;
  if (choice == kVisibleChoice || choice == kDisplayChoice) {
    keywords.kwink = con.colours.fg;
  } else {
    // Text drawn in the background colour takes its place on the screen but cannot be seen.
    keywords.kwink = con.colours.bg;
    con.end_line();
  }
}

void use_keyword_ink(console::Console& con, const Keywords& keywords) {
  con.set_colours(keywords.kwink, con.colours.bg);
}

void use_screen_colours(console::Console& con) {
  con.set_colours(con.colours.fg, con.colours.bg);
}

void show_old_keyword(console::Console& con, const Keywords& keywords) {
  con.print_blanks(25);
  con.print("Old Keyword is    ");
  use_keyword_ink(con, keywords);
  {
    const console::KeyMaterialCells key_material(con.screen());
    con.print(keywords.oldkeyword);
  }
  con.end_line();
  use_screen_colours(con);
}

// Line 2250: the prompt, the entry and the rules for an empty entry. An empty entry keeps the
// old keyword; a typed one becomes the old keyword at once, even if it is then refused.
void enter_keyword(console::Console& con, Keywords& keywords) {
  con.line(lines::kKeywordEntry);
  con.end_line();
  con.print_blanks(16);
  con.print("Enter new 8 character (hex) Keyword ");
  use_keyword_ink(con, keywords);
  platform::SecretString typed;
  {
    const console::KeyMaterialCells key_material(con.screen());
    typed = con.read_line();
  }
  use_screen_colours(con);

  con.end_line();
  if (typed.empty()) {
    // With no old keyword either, the empty entry goes on to the schedule, which refuses it.
    keywords.keyword = keywords.oldkeyword;
  } else {
    keywords.oldkeyword = std::move(typed);
    keywords.keyword = keywords.oldkeyword;
  }
}

}  // namespace

void keyword_dialog(console::Console& con, Keywords& keywords, cipher::KeySchedule& ks) {
  ask_display_choice(con, keywords);
  show_old_keyword(con, keywords);
  for (;;) {
    enter_keyword(con, keywords);
    try {
      build_schedule(con, keywords, ks, /*batch=*/false);
      return;
    } catch (const KeywordRefused&) {
      // The refusal is on the screen; ask again below it, with the same display choice.
    }
  }
}

}  // namespace tarnwell::shell
