#include "terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/interruption.h"
#include "model/shown_value.h"
#include "terminal/capability.h"
#include "terminal/keys.h"

namespace zd {

namespace {

constexpr int minimumColumns = Screen::columns;
constexpr int minimumRows = Screen::windowRows;

// Returns the terminfo string (empty when the terminal has none) and blanks it out in the
// loaded description, so that ncurses never sends it.
std::string takeString(const char* capability) {
  char* value = stringCapability(capability);
  if (value == nullptr) return {};
  std::string taken = value;
  *value = '\0';
  return taken;
}

bool isBlankCode(uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

// ESCDELAY as ncurses reads it, in milliseconds; a value that is no such number leaves the
// default. A minute at most: a longer one would leave Esc unanswered for good.
std::chrono::milliseconds escapeDelayFrom(const char* value) {
  if (value == nullptr || *value == '\0') return defaultEscapeDelay;
  std::string_view text = value;
  unsigned long long milliseconds = 0;
  auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (error != std::errc() || rest != text.data() + text.size()) return defaultEscapeDelay;
  return std::chrono::milliseconds(std::min<unsigned long long>(milliseconds, 60000));
}

}  // namespace

TerminalOptions programTerminal(Palette palette) {
  // The character type only: numbers are formatted and read the same in every locale.
  std::setlocale(LC_CTYPE, "");
  TerminalOptions options;
  const char* type = std::getenv("TERM");
  options.type = type != nullptr ? type : "";
  const char* noColor = std::getenv("NO_COLOR");
  options.noColor = noColor != nullptr && *noColor != '\0';
  options.palette = palette;
  options.escapeDelay = escapeDelayFrom(std::getenv("ESCDELAY"));
  return options;
}

TerminalFrontEnd::TerminalFrontEnd(const TerminalOptions& options)
    : output_(options.output), input_(fileno(options.input), fileno(options.output)) {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  decoder_ = KeyDecoder(KeySource::terminal, options.escapeDelay, utf8_);
  if (options.type.empty())
    throw WrongSetting{"zidoduva: TERM is not set; it must name a terminal type this system knows"};
  // Checked first: a failed newterm leaves memory behind.
  if (std::string problem = terminalTypeProblem(options.type, fileno(options.output));
      !problem.empty())
    throw WrongSetting{problem};
  // The window's size is the terminal's own: LINES and COLUMNS left in the environment by a
  // shell describe some other window, perhaps one long closed.
  use_env(FALSE);
  use_tioctl(TRUE);  // without it ncurses would take the description's fixed size instead
  curses_ = newterm(options.type.c_str(), options.output, options.input);
  if (curses_ == nullptr)
    throw WrongSetting{"zidoduva: TERM=" + shownValue(options.type) +
                       " is not a terminal type this system knows"};
  set_term(curses_);

  // The dialogue runs on the normal screen. ncurses has already queued the switch to the
  // alternate screen; send it, then switch straight back, and keep both switches from being
  // sent again (at the end, or after a suspension).
  std::string leaveAlternate = takeString("rmcup");
  takeString("smcup");
  curs_set(1);  // also sends what ncurses has queued
  if (!leaveAlternate.empty()) sendCapability(leaveAlternate.c_str(), output_);

  // The keys are read here, not by ncurses: raw mode sends Ctrl-C, Ctrl-Z and Ctrl-S as
  // characters, and the keypad mode makes the description's key strings the ones that come.
  // Meta mode stays off: it would make an Alt key arrive as a character with the top bit set,
  // which is typed.
  raw();
  noecho();
  nonl();  // Enter arrives as 13, Ctrl-J as 10
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);        // ncurses must not look at the input, let alone cut an update short for it
  idlok(stdscr, TRUE);  // lets ncurses scroll the terminal when the print window scrolls
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);

  int colors = tigetnum("colors");
  canShowColors_ = has_colors() && colors >= 8;
  colorMode_ = colorModeFor(canShowColors_ ? colors : 0, tigetflag("RGB") > 0, options.palette,
                            options.noColor);
  if (colorMode_ != ColorMode::none) {
    start_color();
    // Pair 0, the one ncurses returns to after every update, is the normal colour on black:
    // ordinary text then needs no attribute changes, and cleared cells are black, as on the PC.
    int black = terminalColor(0, colorMode_);
    assume_default_colors(terminalColor(7, colorMode_), black);
    int pairs = colorMode_ == ColorMode::eight ? 8 : 16;
    for (int color = 0; color < pairs; ++color)
      init_extended_pair(color + 1, terminalColor(color, colorMode_), black);
  }
  addDescribedKeys();
  clearok(curscr, TRUE);
}

TerminalFrontEnd::~TerminalFrontEnd() {
  end(nullptr);
}

void TerminalFrontEnd::addDescribedKeys() {
  for (const DescribedKey& described : describedKeys())
    if (const char* bytes = stringCapability(described.capability))
      decoder_.addSequence(bytes, described.key);
}

bool TerminalFrontEnd::tooSmall() const {
  return COLS < minimumColumns || LINES < minimumRows;
}

int TerminalFrontEnd::rowsShown() const {
  return LINES > Screen::windowRows ? Screen::rows : minimumRows;
}

// After a resize the terminal may have moved the cursor (some pull lines back from their history
// onto the screen); ncurses' relative moves from where it believes the cursor stands would then
// go astray, so the cursor is put there absolutely.
void TerminalFrontEnd::placeCursorWhereBelieved() {
  const char* move = stringCapability("cup");
  if (move == nullptr) return;
  int row = std::clamp(getcury(curscr), 0, LINES - 1);
  int column = std::clamp(getcurx(curscr), 0, COLS - 1);
  sendCapability(tparm(move, row, column), output_);
}

void TerminalFrontEnd::showNotice() {
  if (noticeShown_ && !redrawAll_) return;
  werase(stdscr);
  clearok(curscr, TRUE);
  placeCursorWhereBelieved();
  std::string text = "This window is " + std::to_string(COLS) + " columns by " +
                     std::to_string(LINES) + " rows. Please make it at least " +
                     std::to_string(minimumColumns) + " columns wide and " +
                     std::to_string(minimumRows) +
                     " rows high to go on. Ctrl-C stops the program without writing anything.";
  // Word-wrapped to the window; the words that do not fit its rows are left out.
  int row = 0, column = 0;
  size_t start = 0;
  while (start < text.size() && row < LINES) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    int length = static_cast<int>(end - start);
    if (column > 0 && column + 1 + length > COLS) {
      ++row;
      column = 0;
      if (row >= LINES) break;
    }
    if (column > 0) ++column;
    mvaddnstr(row, column, text.c_str() + start, std::min(length, COLS - column));
    column += length;
    start = end + 1;
  }
  refresh();
  noticeShown_ = true;
  redrawAll_ = false;
  cursorRow_ = cursorColumn_ = -1;
}

void TerminalFrontEnd::show(const Screen& screen) {
  if (ended_) return;
  int bells = screen.bellsRung() - bellsShown_;
  bellsShown_ = screen.bellsRung();
  if (tooSmall()) {
    showNotice();
  } else {
    if (noticeShown_ || redrawAll_) {
      werase(stdscr);
      clearok(curscr, TRUE);
      placeCursorWhereBelieved();
      drawn_.invalidate();
      noticeShown_ = redrawAll_ = false;
      cursorRow_ = cursorColumn_ = -1;
    }
    auto runs = drawn_.update(screen, rowsShown(), utf8_);
    std::vector<cchar_t> cells;
    for (const DrawRun& run : runs) {
      Look look = lookOf(run.color, colorMode_);
      cells.resize(run.glyphs.size());
      for (size_t i = 0; i < run.glyphs.size(); ++i) {
        wchar_t text[2] = {static_cast<wchar_t>(run.glyphs[i]), L'\0'};
        setcchar(&cells[i], text, look.bold ? A_BOLD : A_NORMAL, static_cast<short>(look.pair),
                 nullptr);
      }
      mvwadd_wchnstr(stdscr, run.row - 1, run.column - 1, cells.data(), run.length);
    }
    // Column 81 is the pending wrap: the cursor stays on column 80.
    int row = screen.cursorRow() - 1;
    int column = std::min(screen.cursorColumn(), Screen::columns) - 1;
    if (!runs.empty() || row != cursorRow_ || column != cursorColumn_) {
      wmove(stdscr, row, column);
      wrefresh(stdscr);
      cursorRow_ = row;
      cursorColumn_ = column;
    }
  }
  if (bells > 0) beep();
}

void TerminalFrontEnd::resized(const Screen& screen) {
  input_.sizeChanged();
  // A terminal that tells no size (0 by 0) keeps the description's.
  if (input_.rows() > 0 && (input_.rows() != LINES || input_.columns() != COLS))
    resize_term(input_.rows(), input_.columns());
  redrawAll_ = true;
  show(screen);
}

Key TerminalFrontEnd::waitKey(const Screen& screen) {
  if (ended_) throw InputEnded{InputEnded::Cause::terminalEnded};
  std::string bytes;
  for (;;) {
    while (std::optional<KeyInput> input = decoder_.next()) {
      if (input->kind == KeyInput::refused) {
        beep();
        continue;
      }
      // While the window is too small for the dialogue, what is typed goes nowhere, but Ctrl-C
      // ends the run as the interrupt it stands for: the user may have no other way out.
      if (tooSmall()) {
        if (input->key == ctrlCKey) {
          noteSignal(SIGINT);
          throwIfSignalled();
        }
        continue;
      }
      return input->key;
    }
    std::optional<std::chrono::milliseconds> timeout;
    if (std::optional<KeyDecoder::Time> due = decoder_.deadline())
      timeout = std::max(*due - TerminalInput::now(), std::chrono::milliseconds(0));
    bytes.clear();
    switch (input_.wait(bytes, timeout)) {
      case TerminalInput::Wake::bytes:
        decoder_.feed(bytes, TerminalInput::now());
        break;
      case TerminalInput::Wake::timeout:
        decoder_.settle(TerminalInput::now());
        break;
      case TerminalInput::Wake::resized:
        resized(screen);
        break;
    }
  }
}

void TerminalFrontEnd::discardTypedAhead() {
  if (ended_) return;
  input_.discard();
  decoder_.dropDecoded();
}

void TerminalFrontEnd::end(const Screen* lastScreen) {
  if (ended_) return;
  ended_ = true;
  int below = LINES - 1;  // where endwin leaves the cursor
  if (lastScreen != nullptr && !tooSmall()) {
    ended_ = false;
    show(*lastScreen);
    ended_ = true;
    below = 0;
    for (int row = rowsShown(); row >= 1 && below == 0; --row)
      for (int column = 1; column <= Screen::columns; ++column)
        if (!isBlankCode(lastScreen->cell(row, column).code)) {
          below = row;
          break;
        }
    below = std::max(below, lastScreen->cursorRow() - 1);
  }
  int lines = LINES;
  if (below >= lines) {
    // Text on the bottom row: one row up, as a line end would do, since endwin blanks that row
    // for the shell.
    scrollok(stdscr, TRUE);
    wscrl(stdscr, 1);
    wrefresh(stdscr);
    below = lines - 1;
  }
  // The shell goes on below the last text, which stays on the screen; endwin leaves the cursor
  // on the bottom row.
  std::string moveBelow;
  if (const char* move = stringCapability("cup"); below < lines - 1 && move != nullptr)
    moveBelow = tparm(move, below, 0);
  endwin();
  if (!moveBelow.empty()) sendCapability(moveBelow.c_str(), output_);
  delscreen(curses_);
  curses_ = nullptr;
}

}  // namespace zd
