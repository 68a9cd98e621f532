#pragma once
// The real program in a GNU screen window, a second terminal beside tmux: a detached session
// of its own (its socket directory in the session's directory), quit with the session. A
// detached session's window is 80 x 24.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport/terminal_session.h"

namespace zd::test {

inline bool haveScreen() {
  return haveCommand("screen");
}

class ScreenSession : public TerminalSession {
 public:
  ScreenSession() : TerminalSession("screen") {
    std::filesystem::create_directories(directory() / "sockets");
    // screen refuses a socket directory that others may read.
    ::chmod((directory() / "sockets").c_str(), 0700);
  }
  ~ScreenSession() override {
    if (started_) {
      endProgram();
      command({"quit"});
    }
  }

  // The window's terminal type is TERM's, screen unless the options name one. The window size
  // of the options is not used.
  void start(const Options& options) override {
    std::string type = options.terminal.empty() ? "screen" : options.terminal;
    std::ofstream config(directory() / "screenrc");
    // No messages over the window, and an escape key no test types.
    config << "startup_message off\nvbell off\nbell_msg ''\ndefutf8 on\nescape ^]]\n";
    config.close();
    started_ = true;
    screenCommand({"-c", (directory() / "screenrc").string(), "-U", "-dmS", "zd", "sh",
                   writeRunScript(options, type).string()});
  }

  std::string screen(bool = false) const override {
    std::filesystem::path copy = directory() / "hardcopy";
    std::filesystem::remove(copy);
    command({"hardcopy", copy.string()});
    // A query is answered only after the commands sent before it have been carried out.
    screenCommand({"-S", "zd", "-Q", "info"});
    std::string text;
    for (const std::string& row : rowsOf(fileBytes(copy))) text += row + "\n";
    return text;
  }
  void sendBytes(const std::string& bytes) const override {
    // stuff reads ^X as a control character and \ as an escape.
    std::string escaped;
    for (char c : bytes) {
      if (c == '^' || c == '\\') escaped += '\\';
      escaped += c;
    }
    command({"stuff", escaped});
  }

 private:
  std::string screenCommand(std::vector<std::string> arguments) const {
    return clientOutput("screen", std::move(arguments),
                        {{"SCREENDIR", (directory() / "sockets").string()}});
  }
  void command(std::vector<std::string> words) const {
    words.insert(words.begin(), {"-S", "zd", "-X"});
    screenCommand(std::move(words));
  }

  bool started_ = false;
};

}  // namespace zd::test
