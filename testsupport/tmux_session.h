#pragma once
// The real program in a real terminal, for end-to-end tests: a tmux window on a server of the
// session's own (its socket in the session's directory, the server killed with the session),
// polled until the expected text shows. Drive directories are made before the program starts;
// the terminal modes before and after the program and its exit status are kept in files, and
// the window stays as the program left it (the pane's shell then waits without writing).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zd::test {

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool haveTmux() {
  return commandOutput("command -v tmux 2>/dev/null").find("tmux") != std::string::npos;
}

// The rows of a text, without their line feeds and trailing blanks.
inline std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

class TmuxSession {
 public:
  struct Options {
    std::vector<std::string> environment;  // NAME=value, exported after the defaults
    std::string arguments;                 // the program's arguments, as shell words
    std::string terminal = "tmux-256color";
    int columns = 80;
    int rows = 25;
  };

  TmuxSession() {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("zdtty-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    drive('C');
  }
  ~TmuxSession() {
    if (started_) {
      // A program a failed test left waiting is ended first: a sanitized build would otherwise
      // hang in its leak check after the hang-up (see closeTerminal).
      if (pid_t left = programNow(); left > 0) ::kill(left, SIGKILL);
      tmux("kill-server");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::filesystem::path directory() const { return dir_; }
  // The host directory of a drive, made and mapped for the program on first use; C: is also
  // the working directory.
  std::filesystem::path drive(char letter) {
    std::filesystem::path path = dir_ / std::string(1, static_cast<char>(std::tolower(letter)));
    std::filesystem::create_directories(path);
    if (std::find(drives_.begin(), drives_.end(), letter) == drives_.end())
      drives_.push_back(letter);
    return path;
  }
  std::vector<std::string> list(char letter) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive(letter)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void start(const Options& options) {
    std::ofstream config(dir_ / "tmux.conf");
    config << "set -g default-terminal " << options.terminal
           << "\nset -g status off\nset -g escape-time 0\n";
    config.close();
    std::ofstream script(dir_ / "run.sh");
    script << "cd " << shellQuoted(drive('C').string()) << "\n"
           << "for v in $(env | sed -n 's/^\\(ZIDODUVA_[A-Z_]*\\)=.*/\\1/p'); do unset $v; done\n"
           << "unset NO_COLOR LC_ALL LC_CTYPE LINES COLUMNS\n"
           << "export LANG=C.UTF-8 TERM=" << shellQuoted(options.terminal) << "\n";
    for (char letter : drives_)
      script << "export ZIDODUVA_DRIVE_" << letter << "=" << shellQuoted(drive(letter).string())
             << "\n";
    for (const auto& setting : options.environment) script << "export " << setting << "\n";
    script << "stty -g > ../before\n"
           << shellQuoted(ZIDODUVA_BINARY) << " " << options.arguments << "\n"
           << "status=$?\n"
           << "stty -g > ../after\n"
           << "echo $status > ../status.new && mv ../status.new ../status\n"
           << "exec sleep 600\n";
    script.close();
    started_ = true;
    tmux("-f " + shellQuoted((dir_ / "tmux.conf").string()) + " new-session -d -x " +
         std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " " +
         shellQuoted("sh " + shellQuoted((dir_ / "run.sh").string())));
  }

  std::string tmux(const std::string& arguments) const {
    return commandOutput("env -u TMUX tmux -S " + shellQuoted((dir_ / "socket").string()) + " " +
                         arguments + " 2>/dev/null");
  }
  std::string screen(bool colours = false) const {
    return tmux(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t 0");
  }
  // Polls the window until the text shows (count times); false after the bound.
  bool waitFor(const std::string& text, int count = 1) const {
    return poll([&] {
      std::string shown = screen();
      int found = 0;
      for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1))
        ++found;
      return found >= count;
    });
  }
  void keys(const std::string& names) const { tmux("send-keys -t 0 " + names); }
  void type(const std::string& text) const { tmux("send-keys -t 0 -l " + shellQuoted(text)); }

  // The program's process (the one child of the pane's shell), once it runs; -1 if it never does.
  pid_t program() const {
    pid_t found = -1;
    poll([&] { return (found = programNow()) > 0; });
    return found;
  }
  // The program's exit status once it has ended; nullopt if it does not end within the bound.
  std::optional<int> status() const {
    if (!poll([&] { return std::filesystem::exists(dir_ / "status"); })) return std::nullopt;
    return std::stoi(fileBytes(dir_ / "status"));
  }
  // Closes the terminal under the program, as a user closing the window does: the server goes,
  // and the program's terminal hangs up. The leak check of a sanitized build stops the program
  // with ptrace at its exit, and the SIGCONT of the hang-up cancels that stop: a run ended so
  // needs ASAN_OPTIONS=detect_leaks=0.
  void closeTerminal() {
    tmux("kill-server");
    started_ = false;
  }
  // Whether a process has ended (gone, or a zombie left to be reaped), polled within the bound.
  bool ended(pid_t pid) const {
    return poll([&] {
      std::string stat = fileBytes("/proc/" + std::to_string(pid) + "/stat");
      size_t close = stat.rfind(')');
      return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0 ||
             stat.compare(close, 4, ") X ") == 0;
    });
  }
  std::string modesBefore() const { return fileBytes(dir_ / "before"); }
  std::string modesAfter() const { return fileBytes(dir_ / "after"); }

 private:
  // Twenty seconds: the suite runs eight tests at a time, and sanitized builds are slow.
  pid_t programNow() const {
    std::string shell = tmux("display -p -t 0 '#{pane_pid}'");
    if (shell.empty() || !std::isdigit(static_cast<unsigned char>(shell[0]))) return -1;
    std::string pid = std::to_string(std::stoi(shell));
    std::string children = fileBytes("/proc/" + pid + "/task/" + pid + "/children");
    if (children.empty()) return -1;
    return std::stoi(children);
  }

  template <typename Check>
  bool poll(Check check) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (check()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::filesystem::path dir_;
  std::vector<char> drives_;
  bool started_ = false;
};

}  // namespace zd::test
