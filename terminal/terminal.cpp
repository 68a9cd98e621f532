#include "terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/interruption.h"
#include "terminal/capability.h"

namespace zd {

namespace {

constexpr int minimumColumns = Screen::columns;
constexpr int minimumRows = Screen::windowRows;

// The key code ncurses gives a terminfo key capability on this terminal, 0 if none.
int keyCodeOf(const char* capability) {
  const char* sequence = stringCapability(capability);
  if (sequence == nullptr || *sequence == '\0') return 0;
  int code = key_defined(sequence);
  return code > 0 ? code : 0;
}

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

// The signals that a blocking read must wake for, blocked while the read decides to block so
// that one arriving just before the wait is not missed: all of them, since every signal the
// program handles ends the run or redraws.
sigset_t wakingSignals() {
  sigset_t set;
  sigfillset(&set);
  return set;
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
  return options;
}

TerminalFrontEnd::TerminalFrontEnd(const TerminalOptions& options)
    : output_(options.output),
      inputFd_(fileno(options.input)),
      keys_([](const char*) { return 0; }) {
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (options.type.empty())
    throw WrongSetting{"zidoduva: TERM is not set; it must name a terminal type this system knows"};
  // Checked first: a failed newterm leaves memory behind.
  if (std::string problem = terminalTypeProblem(options.type, fileno(options.output));
      !problem.empty())
    throw WrongSetting{problem};
  curses_ = newterm(options.type.c_str(), options.output, options.input);
  if (curses_ == nullptr)
    throw WrongSetting{"zidoduva: TERM=" + options.type +
                       " is not a terminal type this system knows"};
  set_term(curses_);

  // The dialogue runs on the normal screen. ncurses has already queued the switch to the
  // alternate screen; send it, then switch straight back, and keep both switches from being
  // sent again (at the end, or after a suspension).
  std::string leaveAlternate = takeString("rmcup");
  takeString("smcup");
  curs_set(1);  // also sends what ncurses has queued
  if (!leaveAlternate.empty()) sendCapability(leaveAlternate.c_str(), output_);

  raw();
  noecho();
  nonl();  // Enter arrives as 13, Ctrl-J as 10
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);  // reads never block inside ncurses: waits happen in read()
  intrflush(stdscr, FALSE);
  idlok(stdscr, TRUE);  // lets ncurses scroll the terminal when the print window scrolls
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(25);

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
  keys_ = KeyMap(keyCodeOf);
  addKeySequences();
  clearok(curscr, TRUE);
}

TerminalFrontEnd::~TerminalFrontEnd() {
  end(nullptr);
}

void TerminalFrontEnd::addKeySequences() {
  // In raw mode every control character is a key of its own (Ctrl-Z is 26 even where the
  // description names it the suspend key, ^H and DEL are Backspace as characters), so no single
  // control byte may stand for a function key.
  for (char byte = 1; byte < 32; ++byte) {
    const char text[2] = {byte, '\0'};
    if (byte != 27 && key_defined(text) > 0) define_key(text, 0);
  }
  if (key_defined("\x7f") > 0) define_key("\x7f", 0);
  // define_key first drops what the description bound the same bytes to.
  auto sequences = keySequences();
  for (size_t index = 0; index < sequences.size(); ++index)
    define_key(std::string(sequences[index].bytes).c_str(), sequenceCode(index));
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
                     std::to_string(minimumRows) + " rows high to go on.";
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
  redrawAll_ = true;
  show(screen);
}

std::optional<TerminalFrontEnd::Input> TerminalFrontEnd::read(bool wait) {
  static const sigset_t waking = wakingSignals();
  bool readable = false;  // the input was readable, yet ncurses found nothing
  for (;;) {
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &waking, &previous);
    // Outside UTF-8 the bytes are read as they come: a byte above ASCII is then refused, not
    // dropped as a character the locale cannot decode.
    wint_t value = 0;
    int got = OK;
    if (utf8_) {
      got = wget_wch(stdscr, &value);
    } else if (int ch = wgetch(stdscr); ch == ERR) {
      got = ERR;
    } else {
      got = ch >= KEY_MIN ? KEY_CODE_YES : OK;
      value = static_cast<wint_t>(ch);
    }
    if (got != ERR) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return Input{got == KEY_CODE_YES, static_cast<unsigned>(value)};
    }
    if (int signal = pendingSignal()) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      throw Signalled{signal};
    }
    pollfd input{inputFd_, POLLIN, 0};
    timespec none{0, 0};
    if (readable) {
      // Still readable with nothing read: the end of the input. Not readable any more: ncurses
      // took the first part of a character whose rest is on its way.
      int still = ppoll(&input, 1, &none, &previous);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (still > 0) throw InputEnded{InputEnded::Cause::terminalEnded};
      readable = false;
      continue;
    }
    int ready = ppoll(&input, 1, wait ? nullptr : &none, &previous);
    int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ready < 0) {
      if (error == EINTR || error == EAGAIN) continue;
      throw InputEnded{InputEnded::Cause::terminalEnded};
    }
    if (ready == 0) return std::nullopt;
    if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      throwIfSignalled();
      throw InputEnded{InputEnded::Cause::terminalEnded};
    }
    readable = true;
  }
}

std::optional<Key> TerminalFrontEnd::interpret(Input input, const Screen& screen) {
  KeyEvent event;
  if (input.function) {
    event = keys_.functionKey(static_cast<int>(input.value));
  } else if (input.value == 27) {
    // An ESC that ncurses did not match as a key: alone it is Esc; with more behind it, it is
    // an Alt combination or a key sequence of no key this program knows (Shift-F1, Ctrl-Up),
    // taken whole and no key.
    auto next = read(false);
    if (!next) {
      event = {KeyEvent::pressed, escKey};
    } else if (!next->function && next->value == 27) {
      ungetch(27);
      event = {KeyEvent::pressed, escKey};
    } else if (!next->function && (next->value == '[' || next->value == 'O')) {
      bool csi = next->value == '[';
      while (auto more = read(false)) {
        if (more->function || !csi || (more->value >= 0x40 && more->value <= 0x7e)) break;
      }
    }
  } else {
    event = characterEvent(static_cast<char32_t>(input.value), utf8_);
  }
  switch (event.kind) {
    case KeyEvent::resize:
      resized(screen);
      return std::nullopt;
    case KeyEvent::refused:
      beep();
      return std::nullopt;
    case KeyEvent::ignored:
      return std::nullopt;
    case KeyEvent::pressed:
      break;
  }
  // While the window is too small for the dialogue, what is typed goes nowhere.
  if (tooSmall()) return std::nullopt;
  return event.key;
}

Key TerminalFrontEnd::waitKey(const Screen& screen) {
  if (ended_) throw InputEnded{InputEnded::Cause::terminalEnded};
  for (;;)
    if (auto key = interpret(*read(true), screen)) return *key;
}

void TerminalFrontEnd::discardTypedAhead() {
  if (!ended_) flushinp();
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
