// The keyboard input routines on a scripted device: line editor (with and without upper-casing),
// line read, single key and press-any-key, one after another from wherever the program could
// leave the cursor, with keys typed ahead running on into the next routine. Each result must be
// what the keys it took make of it; the cursor must stay on the grid, and stand on the
// underscore whenever the editor or a single-key prompt waits.
//
// Input: segments separated by 0xFD, each one routine: a byte choosing it, a row byte, a column
// byte, then its keys. In the keys, 0x00 X is the extended key with scan code X, 0xE0 X the key
// with code 224 and scan X, 0xFE a moment without a key, 0xFC Ctrl+Break; every other byte is
// the key of that code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fuzz_check.h"
#include "support/headless_device.h"

using namespace tarnwell;
using console::Console;
using platform::CellGrid;
using platform::Key;
using testing::HeadlessDevice;

namespace {

constexpr std::uint8_t kSegmentEnd = 0xFD;
constexpr std::uint8_t kIdle = 0xFE;
constexpr std::uint8_t kBreakKey = 0xFC;
constexpr std::size_t kEditLimit = 78;
constexpr std::size_t kLineBuffer = 255;

enum class Routine { kEditor, kEditorUpper, kReadLine, kSingleKey, kPressAnyKey };
constexpr int kRoutines = 5;

void check_cursor(int row, int col) {
  check(row >= 1 && row <= platform::kRows);
  check(col >= 1 && col <= platform::kCols);
}

// The headless device, watching every grid the console shows or waits with.
class WatchingDevice : public HeadlessDevice {
 public:
  bool expect_underscore = false;  // the routine running waits on its underscore

  void show(const CellGrid& grid, bool now) override {
    check_cursor(grid.cursor_row, grid.cursor_col);
    HeadlessDevice::show(grid, now);
  }
  Key wait_key(const CellGrid& grid) override {
    check_waiting(grid);
    return HeadlessDevice::wait_key(grid);
  }
  std::optional<Key> poll_key(const CellGrid& grid) override {
    check_waiting(grid);
    return HeadlessDevice::poll_key(grid);
  }

 private:
  void check_waiting(const CellGrid& grid) {
    check_cursor(grid.cursor_row, grid.cursor_col);
    if (expect_underscore)
      check(grid.at(grid.cursor_row, grid.cursor_col).code == '_');
  }
};

struct ScriptKey {
  Key key;
  bool is_break = false;
};

struct Segment {
  Routine routine = Routine::kEditor;
  int row = 1;
  int col = 1;
};

// A key as the console reads it: code 224 reads as 0.
Key normalised(Key key) {
  if (key.ch == 224)
    key.ch = 0;
  return key;
}

std::string key_string(Key key) {
  key = normalised(key);
  if (key.ch == 0)
    return std::string{'\0', static_cast<char>(key.scan)};
  return std::string(1, static_cast<char>(key.ch));
}

int start_column(Routine routine, std::uint8_t byte) {
  switch (routine) {
    case Routine::kSingleKey:
      return 1 + byte % 79;  // its underscore and the cursor back onto it stay on the row
    default:
      return 1 + byte % platform::kCols;
  }
}

// Scripts the keys of every segment into the device (so keys typed ahead reach later routines)
// and returns the routines to run.
std::vector<Segment> script(std::string_view input, WatchingDevice& device,
                            std::vector<ScriptKey>& keys) {
  std::vector<Segment> segments;
  std::size_t at = 0;
  while (at <= input.size()) {
    std::size_t end = input.find(static_cast<char>(kSegmentEnd), at);
    if (end == std::string_view::npos)
      end = input.size();
    const std::string_view seg = input.substr(at, end - at);
    auto byte = [&](std::size_t i) -> std::uint8_t {
      return i < seg.size() ? static_cast<std::uint8_t>(seg[i]) : 0;
    };
    Segment s;
    s.routine = static_cast<Routine>(byte(0) % kRoutines);
    s.row = 1 + byte(1) % platform::kRows;
    s.col = start_column(s.routine, byte(2));
    segments.push_back(s);
    for (std::size_t i = 3; i < seg.size(); ++i) {
      const std::uint8_t b = byte(i);
      if (b == kIdle) {
        device.idle();
      } else if (b == kBreakKey) {
        device.break_key();
        keys.push_back({Key{0, 0}, true});
      } else if (b == 0 || b == 224) {
        const Key key{b, byte(++i)};
        device.press(key.ch, key.scan);
        keys.push_back({key, false});
      } else {
        device.press(b);
        keys.push_back({Key{b, 0}, false});
      }
    }
    at = end + 1;
  }
  return segments;
}

// What the editor makes of the keys it took.
void check_editor(const console::ConsoleResults& r, const std::vector<ScriptKey>& taken,
                  int start_col) {
  std::string line;
  std::string last;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    last = key_string(taken[i].key);
    const std::uint8_t code = static_cast<std::uint8_t>(last[0]);
    if (code == 13 || code == 27) {
      check(i + 1 == taken.size());  // Enter and Esc end the edit
      break;
    }
    if (code == 8) {
      if (!line.empty())
        line.pop_back();
      continue;
    }
    line += last;
    if (line.size() >= kEditLimit)
      check(i + 1 == taken.size());  // the edit ends by itself
  }
  check(!taken.empty());
  check(r.edline == line);
  check(r.edline.size() <= kEditLimit + 1);
  check(r.edkey == last);
  check(r.edcode == static_cast<std::uint8_t>(r.edkey[0]));
  check(r.edcode == 13 || r.edcode == 27 || r.edline.size() >= kEditLimit);
  check(r.edcol == start_col);
}

void check_read_line(std::string_view result, const std::vector<ScriptKey>& taken) {
  std::string typed;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Key key = normalised(taken[i].key);
    if (key.ch == 13) {
      check(i + 1 == taken.size());
      break;
    }
    if (key.ch == 8 || (key.ch == 0 && key.scan == platform::scan::kLeft)) {
      if (!typed.empty())
        typed.pop_back();
    } else if (key.ch == 27) {
      typed.clear();
    } else if (typed.size() < kLineBuffer) {
      typed.push_back(static_cast<char>(key.ch));
    }
  }
  check(result == typed);
  check(result.size() <= kLineBuffer);
}

void check_single_key(const console::ConsoleResults& r, const std::vector<ScriptKey>& taken) {
  check(taken.size() == 1);
  const std::uint8_t ch = normalised(taken[0].key).ch;
  std::uint8_t k = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
  if (k < 32)
    k = ' ';
  check(r.answer == std::string(1, static_cast<char>(k)));
  check(r.anscode == k);
  check(r.anscode >= 32 && r.anscode <= 255 && !(r.anscode >= 'a' && r.anscode <= 'z'));
  check(r.esckey == (ch == 27 ? -1 : 0));
}

// The keys the device has handed out since the script's key `first`.
std::vector<ScriptKey> taken_since(std::size_t first, const WatchingDevice& device,
                                   const std::vector<ScriptKey>& keys) {
  const std::size_t last = keys.size() - device.keys_left();
  return std::vector<ScriptKey>(keys.begin() + first, keys.begin() + last);
}

// Runs one routine from its start and checks its results against the keys it took.
void run(Console& con, WatchingDevice& device, const Segment& s,
         const std::vector<ScriptKey>& keys) {
  con.locate(s.row, s.col);
  const std::size_t first = keys.size() - device.keys_left();
  auto taken = [&] { return taken_since(first, device, keys); };
  device.expect_underscore = s.routine != Routine::kReadLine;
  switch (s.routine) {
    case Routine::kEditor:
    case Routine::kEditorUpper:
      con.line_editor();
      check_editor(con.results, taken(), s.col);
      if (s.routine == Routine::kEditorUpper) {
        const std::string before = con.results.edline;
        con.upper_case_edline();
        check(con.results.edline.size() == before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
          const char c = before[i];
          check(con.results.edline[i] == (c >= 'a' && c <= 'z' ? c - 32 : c));
        }
      }
      break;
    case Routine::kReadLine:
      check_read_line(con.read_line(), taken());
      break;
    case Routine::kSingleKey:
      con.single_key();
      check_single_key(con.results, taken());
      break;
    case Routine::kPressAnyKey:
      con.press_any_key();
      check_single_key(con.results, taken());
      break;
  }
  // Every routine leaves the cursor at the start of a row.
  check(con.column() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WatchingDevice device;
  std::vector<ScriptKey> keys;
  const std::vector<Segment> segments =
      script(std::string_view(reinterpret_cast<const char*>(data), size), device, keys);
  Console con(device);
  for (const Segment& s : segments) {
    try {
      run(con, device, s, keys);
    } catch (const platform::InputClosed&) {
      return 0;  // the script is used up
    } catch (const console::EndProgram& end) {
      check(end.status == console::kBreakStatus);
      check(device.break_pending());
      return 0;
    } catch (const platform::RuntimeError&) {
      // No routine fails: an edit from any column runs on to the next row and back.
      check(false);
    }
  }
  return 0;
}
