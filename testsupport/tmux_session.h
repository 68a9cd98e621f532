#pragma once
// The real program in a tmux window, on a server of the session's own (its socket in the
// session's directory, the server killed with the session).

#include <string>

#include "testsupport/terminal_session.h"

namespace zd::test {

inline bool haveTmux() {
  return haveCommand("tmux");
}

class TmuxSession : public TerminalSession {
 public:
  TmuxSession() : TerminalSession("tty") {}
  ~TmuxSession() override {
    if (started_) {
      endProgram();
      tmux("kill-server");
    }
  }

  // The window's terminal type is TERM's, tmux-256color unless the options name one.
  void start(const Options& options) override {
    std::string type = options.terminal.empty() ? "tmux-256color" : options.terminal;
    std::ofstream config(directory() / "tmux.conf");
    config << "set -g default-terminal " << type << "\nset -g status off\nset -g escape-time 0\n";
    config.close();
    std::string command = runCommand(options, type);
    started_ = true;
    tmux("-f " + shellQuoted((directory() / "tmux.conf").string()) + " new-session -d -x " +
         std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " " +
         shellQuoted(command));
  }

  std::string tmux(const std::string& arguments) const {
    return commandOutput("env -u TMUX tmux -S " + shellQuoted((directory() / "socket").string()) +
                         " " + arguments + " 2>/dev/null");
  }
  std::string screen(bool colours = false) const override {
    return tmux(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t 0");
  }
  // The window with the rows that have scrolled above it.
  std::string screenAndHistory() const { return tmux("capture-pane -p -S -50 -t 0"); }
  void sendBytes(const std::string& bytes) const override {
    std::string hex;
    for (unsigned char byte : bytes) {
      char digits[4];
      std::snprintf(digits, sizeof digits, " %02x", byte);
      hex += digits;
    }
    tmux("send-keys -t 0 -H" + hex);
  }
  // Keys by tmux's names for them (Enter, Left, C-c ...), as tmux encodes them for the window.
  void keys(const std::string& names) const { tmux("send-keys -t 0 " + names); }
  void resize(int columns, int rows) const {
    tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Closes the terminal under the program, as a user closing the window does: the server goes,
  // and the program's terminal hangs up. The leak check of a sanitized build stops the program
  // with ptrace at its exit, and the SIGCONT of the hang-up cancels that stop: a run ended so
  // needs ASAN_OPTIONS=detect_leaks=0.
  void closeTerminal() {
    tmux("kill-server");
    started_ = false;
  }

 private:
  bool started_ = false;
};

}  // namespace zd::test
