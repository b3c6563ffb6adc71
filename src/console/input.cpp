// The input routines every screen uses: lines 1510, 1520, 1630-1730 and 1470.
#include "console/console.h"

namespace tarnwell::console {
namespace {

constexpr int kTrue = -1;
using platform::code::kBackspace;
using platform::code::kEnter;
using platform::code::kEsc;
constexpr std::uint8_t kBell = 7;
constexpr std::size_t kEditLimit = 78;  // 78 bytes and the underscore fill 79 columns

bool is_lower(std::uint8_t c) {
  return c >= 'a' && c <= 'z';
}

}  // namespace

void Console::press_any_key() {
  line(lines::kPressAnyKey);
  end_line();
  print_blanks(25);
  print("Press any key to continue ");
  single_key();
}

void Console::single_key() {
  line(lines::kSingleKey);
  print("_");
  cursor_back(1);
  set_colours(colours.fg, colours.bg);
  std::uint8_t k = wait_key();
  results.esckey = 0;
  if (is_lower(k))
    k -= 32;
  if (k == kEsc) {
    results.esckey = kTrue;
    k = ' ';
  } else if (k < 32) {
    k = ' ';
  }
  results.answer = std::string(1, static_cast<char>(k));
  results.anscode = k;
  print(results.answer);
  end_line();
  end_line();
}

// The edit may run on from its row to the next, and scroll the screen at row 25, as a DOS
// input line does: the cursor steps back over row boundaries, and the blanks that erase a
// character are written without the fit rule, so they stay where the character was.
void Console::line_editor() {
  line(lines::kLineEditor);
  results.edcol = column();
  results.edline.clear();
  int cells = 0;  // cells the edit shows, one per key
  for (;;) {
    line(lines::kEditorUnderscore);
    print("_");
    set_colours(colours.fg, colours.bg);

    line(lines::kEditorReadKey);
    results.edkey = key_when_there();
    results.edcode = static_cast<std::uint8_t>(results.edkey[0]);
    step_back(1);
    const int code = results.edcode;
    if (code == kEnter || code == kEsc)
      break;
    if (code == kBackspace) {
      line(lines::kEditorBackspace);
      if (results.edline.empty()) {
        locate(std::nullopt, results.edcol);
      } else if (cells == 0) {
        // An extended key stores two bytes but shows one cell, so after its cell is erased one
        // byte is left with no cell of its own: drop it where the edit began. Stepping left
        // from here would erase the prompt's last cell, or fail at column 1.
        results.edline.pop_back();
      } else {
        step_back(1);
        print_blanks(2);
        step_back(2);
        results.edline.pop_back();
        --cells;
      }
      continue;
    }
    if (code >= 32) {
      print(results.edkey);
    } else if (code == kBell) {
      print("~");
    } else {
      print(" ");  // other control codes and the 0 of an extended key
    }
    ++cells;

    line(lines::kEditorAppend);
    results.edline += results.edkey;  // the raw key: 7 stays 7, an extended key adds two bytes
    if (results.edline.size() >= kEditLimit)
      break;
  }
  line(lines::kEditorEnd);
  print(" ");
  end_line();
  locate(std::nullopt, 1);
}

void Console::upper_case_edline() {
  line(lines::kUpperCaseEdline);
  for (char& c : results.edline) {
    if (is_lower(static_cast<std::uint8_t>(c)))
      c = static_cast<char>(c - 32);
  }
}

}  // namespace tarnwell::console
