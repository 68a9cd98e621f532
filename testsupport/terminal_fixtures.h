#pragma once
// Test support: the terminal front end run on a pseudo-terminal of the test's own, its output
// applied to a virtual terminal (libvterm) so that tests can look at the cells it shows.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace zd::testing {

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  std::string type = "xterm-256color";
  bool utf8 = true;
  bool noColor = false;
  Palette palette = Palette::pc;
};

class PtyTerminal {
 public:
  explicit PtyTerminal(const PtyOptions& options = {}) : options_(options) {
    std::setlocale(LC_CTYPE, options.utf8 ? "C.UTF-8" : "C");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    winsize size{static_cast<unsigned short>(options.rows),
                 static_cast<unsigned short>(options.columns), 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    tcgetattr(slave_, &before_);
    output_ = fdopen(dup(slave_), "w");
    input_ = fdopen(dup(slave_), "r");
    vterm_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vterm_, options.utf8 ? 1 : 0);
    vscreen_ = vterm_obtain_screen(vterm_);
    vterm_screen_enable_altscreen(vscreen_, 1);
    vterm_screen_reset(vscreen_, 1);
    TerminalOptions terminalOptions;
    terminalOptions.output = output_;
    terminalOptions.input = input_;
    terminalOptions.type = options.type;
    terminalOptions.noColor = options.noColor;
    terminalOptions.palette = options.palette;
    try {
      terminal_ = std::make_unique<TerminalFrontEnd>(terminalOptions);
    } catch (...) {
      release();
      throw;
    }
    drain();
  }
  ~PtyTerminal() { release(); }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void release() {
    terminal_.reset();
    vterm_free(vterm_);
    std::fclose(output_);
    std::fclose(input_);
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  TerminalFrontEnd& terminal() { return *terminal_; }
  VTermScreen* screen() { return vscreen_; }
  const termios& modesBefore() const { return before_; }
  termios modesNow() const {
    termios now;
    tcgetattr(slave_, &now);
    return now;
  }

  // Everything the front end wrote since the last call, also applied to the virtual terminal.
  // A marker written behind it shows where the output ends, so nothing is waited for longer
  // than it takes to arrive.
  std::string drain() {
    static constexpr std::string_view marker = "\x1b]4242;end\x07";
    if (write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size()))
      throw std::runtime_error("marker");
    std::string bytes;
    while (bytes.size() < marker.size() ||
           bytes.compare(bytes.size() - marker.size(), marker.size(), marker) != 0) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) throw std::runtime_error("no output from the terminal");
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("pty read");
      bytes.append(buffer, static_cast<size_t>(n));
    }
    bytes.resize(bytes.size() - marker.size());
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    return bytes;
  }

  // Types bytes at the keyboard.
  void type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("type");
  }
  // The keyboard goes away.
  void hangUp() {
    close(master_);
    master_ = -1;
  }

  // The virtual terminal's size changes; the caller tells the front end.
  void resize(int rows, int columns) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(slave_, TIOCSWINSZ, &size);
    vterm_set_size(vterm_, rows, columns);
  }

  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vscreen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t glyph(int row, int column) const {
    uint32_t ch = cell(row, column).chars[0];
    return ch == 0 ? U' ' : ch;
  }
  std::string rowText(int row, int columns = 80) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      char32_t ch = glyph(row, column);
      text += ch < 128 ? static_cast<char>(ch) : '?';
    }
    return text;
  }
  VTermPos cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos;
  }

 private:
  PtyOptions options_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  VTerm* vterm_ = nullptr;
  VTermScreen* vscreen_ = nullptr;
  std::unique_ptr<TerminalFrontEnd> terminal_;
};

}  // namespace zd::testing
