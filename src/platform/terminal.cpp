#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/term_guard.h"
#include "platform/terminal_info.h"
#include "platform/terminal_look.h"

// Last: curses defines macros (erase, clear, move ...) that must not meet the headers above.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace tarnwell::platform {
namespace {

constexpr long kDrawIntervalNs = 33'000'000;  // about 30 drawings a second
constexpr std::size_t kTypeahead = 4096;      // keys kept when typed faster than they are read
constexpr std::size_t kReadChunk = 1024;
constexpr Key kBreakKey{3, scan::kCtrlC};

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The character type follows the environment, as the terminal's does. Only when the locale the
// environment names is not installed, and it names UTF-8, does C.UTF-8 stand in for it. Only this
// category is set: numbers and every other rule keep the C locale's ways. True for UTF-8.
bool choose_locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr)
    return codeset_is_utf8();
  const char* names[] = {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")};
  for (const char* name : names) {
    if (name == nullptr || name[0] == '\0')
      continue;
    const std::string wanted(name);
    const bool utf8 = wanted.find("UTF-8") != std::string::npos ||
                      wanted.find("utf8") != std::string::npos ||
                      wanted.find("utf-8") != std::string::npos;
    return utf8 && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && codeset_is_utf8();
  }
  return false;
}

// A key byte from 128 up in a locale of one byte per character: the character it is there.
std::optional<char32_t> locale_byte_character(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  wchar_t wc = 0;
  std::mbstate_t state{};
  if (std::mbrtowc(&wc, &c, 1, &state) != 1)
    return std::nullopt;
  return static_cast<char32_t>(wc);
}

// A character as the locale's character set writes it; "?" where it has none.
void append_in_locale(std::string& out, char32_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
  if (n == static_cast<std::size_t>(-1)) {
    out += '?';
  } else {
    out.append(bytes, n);
  }
}

bool earlier(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::timespec later_by(std::timespec t, long ns) {
  t.tv_nsec += ns;
  while (t.tv_nsec >= 1'000'000'000) {
    t.tv_nsec -= 1'000'000'000;
    ++t.tv_sec;
  }
  return t;
}

attr_t curses_attributes(const Look& look) {
  attr_t attrs = A_NORMAL;
  if (look.bold)
    attrs |= A_BOLD;
  if (look.blink)
    attrs |= A_BLINK;
  if (look.reverse)
    attrs |= A_REVERSE;
  return attrs;
}

}  // namespace

bool stdio_is_terminal() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

struct Terminal::Impl {
  Impl(std::FILE* in_file, std::FILE* out_file, const TerminalOptions& options);
  ~Impl();

  void start_curses(const char* term);
  void configure_curses();
  void start_colours();

  // Waits up to `timeout_ms` (-1: without limit, 0: not at all) for input or a window
  // change, then takes in what arrived.
  void pump(int timeout_ms);
  void read_input();
  void take_keys();
  int decoder_timeout_ms() const;
  std::optional<Key> pop_key();

  void apply_resize();
  void draw(const CellGrid& grid);
  void put_row(const CellGrid& grid, int row);
  void draw_enlarge_request();

  void finish(const CellGrid& last);
  void print_screen(const CellGrid& last);

  std::FILE* in;
  std::FILE* out;
  int in_fd;
  int out_fd;

  bool unicode = false;
  SymbolTable symbols{};
  ColourMode mode = ColourMode::kMono;
  std::array<Look, 256> looks{};
  bool alternate_screen = false;

  std::optional<SignalGuard> guard;
  SCREEN* screen = nullptr;

  KeyDecoder decoder;
  WipingQueue<Key> keys;  // typed keys: the keyword among them
  bool break_pending = false;
  bool input_closed = false;
  bool resized = false;

  CellGrid drawn{};
  bool drawn_valid = false;  // false: the whole screen is drawn afresh next time
  bool too_small = false;
  bool left = false;
};

Terminal::Impl::Impl(std::FILE* in_file, std::FILE* out_file, const TerminalOptions& options)
    : in(in_file), out(out_file), in_fd(::fileno(in_file)), out_fd(::fileno(out_file)) {
  if (in_fd < 0 || out_fd < 0 || ::isatty(in_fd) != 1 || ::isatty(out_fd) != 1) {
    throw TerminalError(
        "the interactive program needs a terminal: standard input and output must be one");
  }
  const char* term = std::getenv("TERM");
  if (const std::string problem = terminal_type_problem(term, out_fd); !problem.empty()) {
    throw TerminalError(problem);
  }
  const bool utf8 = choose_locale();
  unicode = utf8 && !options.ascii_symbols;
  // Another character set: what it has is drawn as itself, lines and blocks with the terminal's
  // line-drawing set, the rest as ASCII stand-ins; typed bytes are its characters.
  symbols =
      utf8 || options.ascii_symbols ? make_symbol_table(unicode) : make_charset_symbol_table();
  if (!utf8 && MB_CUR_MAX == 1)
    decoder.read_single_bytes(locale_byte_character);
  try {
    // Before curses starts, so that curses keeps its hands off these signals.
    guard.emplace(out_fd);
  } catch (const std::runtime_error& e) {
    throw TerminalError(e.what());
  }
  start_curses(term);
}

Terminal::Impl::~Impl() {
  if (screen != nullptr) {
    endwin();
    delscreen(screen);
  }
}

void Terminal::Impl::start_curses(const char* term) {
  screen = newterm(term, out, in);
  if (screen == nullptr) {
    throw TerminalError(std::string("curses cannot drive the terminal type \"") + term + "\"");
  }
  try {
    configure_curses();
  } catch (...) {
    endwin();
    delscreen(screen);
    screen = nullptr;
    throw;
  }
}

void Terminal::Impl::configure_curses() {
  // Raw keyboard: no echo, no signals from Ctrl+C, no line editing, CR stays CR. Keys are
  // read and decoded here, never by curses, and curses must not peek at the input either.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  start_colours();
  curs_set(1);
  alternate_screen = has_alternate_screen();
  too_small = LINES < kRows || COLS < kCols;
  guard->set_reset_sequence(reset_sequence(LINES));
}

void Terminal::Impl::start_colours() {
  const bool no_color = no_color_requested(std::getenv("NO_COLOR"));
  if (!no_color && has_colors() && start_color() == OK) {
    mode = colour_mode_for(COLORS, COLOR_PAIRS, false);
  }
  for (int attr = 0; attr < 256; ++attr)
    looks[attr] = look_of(static_cast<std::uint8_t>(attr), mode);
  if (mode == ColourMode::kMono)
    return;
  const int foregrounds = mode == ColourMode::kColour16 ? 16 : 8;
  // Pair 0 (black on black) cannot be defined like the others: it is the default pair. Only
  // 8-colour mode uses it, for dark grey (bold black) on black.
  assume_default_colors(COLOR_BLACK, COLOR_BLACK);
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const int pair = pair_number(fg, bg);
      if (pair == 0)
        continue;
      const int fg_colour = terminal_colour(fg) + (fg >= 8 ? 8 : 0);
      init_pair(static_cast<short>(pair), static_cast<short>(fg_colour),
                static_cast<short>(terminal_colour(bg)));
    }
  }
}

void Terminal::Impl::pump(int timeout_ms) {
  pollfd fds[2] = {{input_closed ? -1 : in_fd, POLLIN, 0}, {guard->resize_fd(), POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) > 0) {
    if ((fds[1].revents & POLLIN) != 0 && guard->take_resize())
      resized = true;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
      read_input();
  }
  decoder.tick(std::chrono::steady_clock::now());
  take_keys();
}

void Terminal::Impl::read_input() {
  char buffer[kReadChunk];
  const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
  if (n > 0) {
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                 std::chrono::steady_clock::now());
    explicit_bzero(buffer, static_cast<std::size_t>(n));  // what was typed: a keyword perhaps
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  // End of input or the terminal gone: what was typed still counts, then reads fail.
  input_closed = true;
  decoder.flush();
}

void Terminal::Impl::take_keys() {
  while (const auto key = decoder.next()) {
    if (*key == kBreakKey) {
      // Ctrl+Break: the keys typed ahead are thrown away.
      break_pending = true;
      keys.clear();
      keys.push_back(kBreakKey);
      continue;
    }
    if (keys.size() < kTypeahead)
      keys.push_back(*key);
  }
}

int Terminal::Impl::decoder_timeout_ms() const {
  const auto deadline = decoder.deadline();
  if (!deadline)
    return -1;
  const auto left_ms =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left_ms.count(), 0));
}

std::optional<Key> Terminal::Impl::pop_key() {
  if (keys.empty())
    return std::nullopt;
  const Key key = keys.take_front();
  return key;
}

void Terminal::Impl::apply_resize() {
  winsize size{};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  too_small = LINES < kRows || COLS < kCols;
  drawn_valid = false;
  clearok(curscr, TRUE);  // the terminal may have moved or wrapped what it showed
  guard->set_reset_sequence(reset_sequence(LINES));
}

void Terminal::Impl::draw(const CellGrid& grid) {
  if (resized) {
    resized = false;
    apply_resize();
  }
  if (too_small) {
    draw_enlarge_request();
    return;
  }
  if (!drawn_valid)
    werase(stdscr);
  for (int row = 1; row <= kRows; ++row) {
    const auto first = grid.cells.begin() + (row - 1) * kCols;
    if (!drawn_valid ||
        !std::equal(first, first + kCols, drawn.cells.begin() + (row - 1) * kCols)) {
      put_row(grid, row);
    }
  }
  wmove(stdscr, std::clamp(grid.cursor_row, 1, kRows) - 1,
        std::clamp(grid.cursor_col, 1, kCols) - 1);
  wnoutrefresh(stdscr);
  doupdate();
  drawn = grid;
  drawn_valid = true;
}

void Terminal::Impl::put_row(const CellGrid& grid, int row) {
  std::array<cchar_t, kCols> chars{};
  for (int col = 1; col <= kCols; ++col) {
    const Cell cell = grid.at(row, col);
    const Look& look = looks[cell.attr];
    const char32_t symbol = symbols[cell.code];
    if (!look.blank && symbol == kLineDrawing) {
      // The terminal's own line or block (its alternate character set), in the cell's look.
      wchar_t drawn_char[CCHARW_MAX] = {};
      attr_t acs_attrs = A_NORMAL;
      short acs_pair = 0;
      getcchar(NCURSES_WACS(line_drawing_letter(cell.code)), drawn_char, &acs_attrs, &acs_pair,
               nullptr);
      setcchar(&chars[col - 1], drawn_char, acs_attrs | curses_attributes(look),
               static_cast<short>(look.pair), nullptr);
      continue;
    }
    // A hidden cell's code never leaves the program: only a blank in its background.
    const wchar_t text[2] = {look.blank ? L' ' : static_cast<wchar_t>(symbol), L'\0'};
    setcchar(&chars[col - 1], text, curses_attributes(look), static_cast<short>(look.pair),
             nullptr);
  }
  mvwadd_wchnstr(stdscr, row - 1, 0, chars.data(), kCols);
}

void Terminal::Impl::draw_enlarge_request() {
  char text[96];
  std::snprintf(text, sizeof text, "Please enlarge this window to 80 x 25 (it is %d x %d)", COLS,
                LINES);
  werase(stdscr);
  // Light grey on black: in 8-colour mode the default pair is black on black.
  const short pair = mode == ColourMode::kMono ? short{0} : static_cast<short>(pair_number(7, 0));
  wattr_set(stdscr, A_NORMAL, pair, nullptr);
  mvwaddnstr(stdscr, 0, 0, text, COLS);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Impl::finish(const CellGrid& last) {
  left = true;
  endwin();  // modes, attributes, cursor and the normal screen back
  if (alternate_screen)
    print_screen(last);
  delscreen(screen);
  screen = nullptr;
  guard.reset();
}

void Terminal::Impl::print_screen(const CellGrid& last) {
  const auto shown = [&](const Cell& cell) -> char32_t {
    if (cell.key_material)  // the keyword and its schedule never outlive the program
      return U' ';
    const char32_t symbol = symbols[cell.code];
    if (symbol == kLineDrawing)  // plain text has no line-drawing set
      return static_cast<char32_t>(ascii_stand_in(cell.code));
    return looks[cell.attr].blank || symbol == 0xA0 ? U' ' : symbol;
  };
  int last_row = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (shown(last.at(row, col)) != U' ')
        last_row = row;
    }
  }
  std::string text;
  for (int row = 1; row <= last_row; ++row) {
    std::string line;
    for (int col = 1; col <= kCols; ++col) {
      if (unicode) {
        append_utf8(line, shown(last.at(row, col)));
      } else {
        append_in_locale(line, shown(last.at(row, col)));
      }
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

Terminal::Terminal(std::FILE* in, std::FILE* out, TerminalOptions options)
    : impl_(std::make_unique<Impl>(in, out, options)) {}

Terminal::~Terminal() {
  if (!impl_->left) {
    try {
      impl_->finish(impl_->drawn);
    } catch (...) {
      // Nothing more can be done for the terminal; curses has already restored its modes.
    }
  }
}

bool Terminal::colour_display() const {
  return impl_->mode != ColourMode::kMono;
}

bool Terminal::shows_unicode() const {
  return impl_->unicode;
}

bool Terminal::break_pending() const {
  return impl_->break_pending;
}

void Terminal::show(const CellGrid& grid, bool now) {
  if (!now) {
    std::timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    if (earlier(t, next_draw_))
      return;
    next_draw_ = later_by(t, kDrawIntervalNs);
    if (impl_->left)
      return;
    impl_->pump(0);
    impl_->draw(grid);
    return;
  }
  draw_now(grid);
}

void Terminal::draw_now(const CellGrid& grid) {
  if (impl_->left)
    return;
  impl_->pump(0);
  impl_->draw(grid);
  while (impl_->too_small && !impl_->break_pending && !impl_->input_closed) {
    impl_->pump(impl_->decoder_timeout_ms());
    impl_->draw(grid);
  }
}

Key Terminal::wait_key(const CellGrid& grid) {
  if (impl_->left)
    throw InputClosed{};
  draw_now(grid);
  for (;;) {
    if (impl_->resized)
      draw_now(grid);
    if (const auto key = impl_->pop_key())
      return *key;
    if (impl_->input_closed)
      throw InputClosed{};
    impl_->pump(impl_->decoder_timeout_ms());
  }
}

std::optional<Key> Terminal::poll_key(const CellGrid& grid) {
  if (impl_->left)
    throw InputClosed{};
  show(grid, false);
  impl_->pump(0);
  if (const auto key = impl_->pop_key())
    return key;
  if (impl_->input_closed)
    throw InputClosed{};
  return std::nullopt;
}

void Terminal::leave(const CellGrid& last) {
  if (!impl_->left)
    impl_->finish(last);
}

}  // namespace tarnwell::platform
