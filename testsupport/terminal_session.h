#pragma once
// The real program in a real terminal, for end-to-end tests: the part that does not depend on
// which terminal (tmux, GNU screen) runs it. A session's directory holds the drives, made
// before the program starts, and the files its run script leaves: the terminal modes before
// and after the program and its exit status. The window stays as the program left it (the
// script's shell then waits without writing). Reads of the window are polled until the expected
// text shows.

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

#include "testsupport/process.h"
#include "testsupport/program_path.h"

namespace zd::test {

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string commandOutput(const std::string& command) {
  std::string output;
  // NOLINTNEXTLINE(bugprone-command-processor): fixed test commands; `command -v` needs a shell
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

// What a program on PATH writes to standard output, run with no shell between and with the
// environment changed; what it writes to standard error is dropped, and a missing program
// writes nothing. The sessions ask their terminal's client for the window many times a key,
// and a shell for each ask would cost more than the ask.
inline std::string clientOutput(const std::string& program, std::vector<std::string> arguments,
                                EnvironmentChanges environment = {}) {
  std::optional<std::filesystem::path> found = findProgram(program);
  if (!found) return {};
  ProcessRun run;
  run.program = *found;
  run.arguments = std::move(arguments);
  run.environment = std::move(environment);
  return runProcess(run).out;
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

inline bool haveCommand(const std::string& name) {
  return commandOutput("command -v " + name + " 2>/dev/null").find(name) != std::string::npos;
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

class TerminalSession {
 public:
  struct Options {
    std::vector<std::string> environment{};  // NAME=value, exported after the defaults
    std::string arguments{};                 // the program's arguments, as shell words
    std::string terminal{};                  // TERM; "" for the terminal's own type
    int columns = 80;
    int rows = 25;
    // When set, the program runs under script(1), which logs every byte it writes there.
    std::filesystem::path byteLog{};
  };

  explicit TerminalSession(const std::string& kind) {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("zd" + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    drive('C');
  }
  virtual ~TerminalSession() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  virtual void start(const Options& options) = 0;
  // The window's rows, without trailing blanks; with colours, as the terminal's escapes.
  virtual std::string screen(bool colours = false) const = 0;
  // Bytes as the keyboard sends them.
  virtual void sendBytes(const std::string& bytes) const = 0;
  void type(const std::string& text) const { sendBytes(text); }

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

  // Polls the window until the text shows (count times); false after the bound.
  bool waitFor(const std::string& text, int count = 1) const {
    return poll([&] { return timesShown(text) >= count; });
  }
  int timesShown(const std::string& text) const {
    std::string shown = screen();
    int found = 0;
    for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1))
      ++found;
    return found;
  }

  // The program's process (the one child of the run script's shell), once it runs; -1 if it
  // never does.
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

 protected:
  // Writes the script that runs the program with the options, TERM set to the given type, and
  // returns the shell command that runs it.
  std::string runCommand(const Options& options, const std::string& type) {
    return "sh " + shellQuoted(writeRunScript(options, type).string());
  }
  // The same script; returns its path.
  std::filesystem::path writeRunScript(const Options& options, const std::string& type) {
    std::ofstream script(dir_ / "run.sh");
    script << "cd " << shellQuoted(drive('C').string()) << "\n"
           << "echo $$ > ../shell\n"
           << "for v in $(env | sed -n 's/^\\(ZIDODUVA_[A-Z_]*\\)=.*/\\1/p'); do unset $v; done\n"
           << "unset NO_COLOR LC_ALL LC_CTYPE LINES COLUMNS\n"
           << "export LANG=C.UTF-8 TERM=" << shellQuoted(type) << "\n";
    for (char letter : drives_)
      script << "export ZIDODUVA_DRIVE_" << letter << "=" << shellQuoted(drive(letter).string())
             << "\n";
    for (const auto& setting : options.environment) script << "export " << setting << "\n";
    script << "stty -g > ../before\n"
           << programCommand(options) << "\n"
           << "status=$?\n"
           << "stty -g > ../after\n"
           << "echo $status > ../status.new && mv ../status.new ../status\n"
           << "exec sleep 600\n";
    return dir_ / "run.sh";
  }

  static std::string programCommand(const Options& options) {
    std::string command = shellQuoted(programPath()) + " " + options.arguments;
    if (options.byteLog.empty()) return command;
    return "script -qfec " + shellQuoted(command) + " " + shellQuoted(options.byteLog.string());
  }

  // The program a failed test left waiting is ended before its terminal goes: a sanitized
  // build would otherwise hang in its leak check after the hang-up (see closeTerminal).
  void endProgram() const {
    if (pid_t left = programNow(); left > 0) ::kill(left, SIGKILL);
  }

  // Twenty seconds: the suite runs eight tests at a time, and sanitized builds are slow. The
  // pauses start short, since the window mostly shows a key's effect within milliseconds, and
  // grow so that a slow program is not asked for its window all the time.
  template <typename Check>
  bool poll(Check check) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto pause = std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (check()) return true;
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t programNow() const {
    std::string shell = fileBytes(dir_ / "shell");
    if (shell.empty() || !std::isdigit(static_cast<unsigned char>(shell[0]))) return -1;
    std::string pid = std::to_string(std::stoi(shell));
    std::string children = fileBytes("/proc/" + pid + "/task/" + pid + "/children");
    if (children.empty()) return -1;
    return std::stoi(children);
  }

  std::filesystem::path dir_;
  std::vector<char> drives_;
};

}  // namespace zd::test
