#pragma once
// The real program in a tmux window, on a server of the session's own (its socket in the
// session's directory, the server killed with the session).

#include <sstream>
#include <string>
#include <vector>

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
      tmux({"kill-server"});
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
    tmux({"-f", (directory() / "tmux.conf").string(), "new-session", "-d", "-x",
          std::to_string(options.columns), "-y", std::to_string(options.rows), command});
  }

  std::string tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-S", (directory() / "socket").string()});
    return clientOutput("tmux", std::move(arguments), {{"TMUX", std::nullopt}});
  }
  std::string screen(bool colours = false) const override {
    if (colours) return tmux({"capture-pane", "-p", "-e", "-t", "0"});
    return tmux({"capture-pane", "-p", "-t", "0"});
  }
  // The window with the rows that have scrolled above it.
  std::string screenAndHistory() const {
    return tmux({"capture-pane", "-p", "-S", "-50", "-t", "0"});
  }
  void sendBytes(const std::string& bytes) const override {
    std::vector<std::string> arguments = {"send-keys", "-t", "0", "-H"};
    for (unsigned char byte : bytes) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", byte);
      arguments.emplace_back(digits);
    }
    tmux(std::move(arguments));
  }
  // Keys by tmux's names for them (Enter, Left, C-c ...), blank-separated, as tmux encodes them
  // for the window.
  void keys(const std::string& names) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    std::istringstream words(names);
    for (std::string name; words >> name;) arguments.push_back(name);
    tmux(std::move(arguments));
  }
  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  // Closes the terminal under the program, as a user closing the window does: the server goes,
  // and the program's terminal hangs up. The leak check of a sanitized build stops the program
  // with ptrace at its exit, and the SIGCONT of the hang-up cancels that stop: a run ended so
  // needs ASAN_OPTIONS=detect_leaks=0.
  void closeTerminal() {
    tmux({"kill-server"});
    started_ = false;
  }

 private:
  bool started_ = false;
};

}  // namespace zd::test
