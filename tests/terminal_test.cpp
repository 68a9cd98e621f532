// The real program in a real terminal: tmux, on a server of each test's own, polled until the
// expected text shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TmuxRun {
 public:
  // Runs the program in an 80 x 25 window, on a tmux server whose socket lies in the run's own
  // directory, with these extra environment settings. The program's
  // terminal modes before and after it, and its exit status, are kept in files.
  explicit TmuxRun(const std::vector<std::string>& environment, const std::string& tail = "") {
    static int serial = 0;
    socket_ = "zdterm-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    dir_ = fs::temp_directory_path() / socket_;
    fs::create_directories(dir_ / "c");
    std::ofstream config(dir_ / "tmux.conf");
    config << "set -g remain-on-exit on\nset -g default-terminal tmux-256color\n"
              "set -g status off\nset -g escape-time 0\n";
    config.close();
    std::ofstream script(dir_ / "run.sh");
    script << "cd " << quoted((dir_ / "c").string()) << "\n"
           << "export ZIDODUVA_DRIVE_C=" << quoted((dir_ / "c").string()) << "\n"
           << "unset NO_COLOR LC_ALL LC_CTYPE LINES COLUMNS ZIDODUVA_RECORD ZIDODUVA_DISPLAY\n"
           << "export LANG=C.UTF-8\n"
           // Most runs here are ended by the window closing under them. The leak check of a
           // sanitized build stops the program with ptrace at its exit; the SIGCONT of the
           // hang-up cancels that stop, and the program would spin on, orphaned, for ever.
           << "export ASAN_OPTIONS=detect_leaks=0\n";
    for (const auto& setting : environment) script << "export " << setting << "\n";
    script << "stty -g > ../before\n"
           << quoted(ZIDODUVA_BINARY) << " " << tail << "\n"
           << "echo $? > ../status\n"
           << "stty -g > ../after\n";
    script.close();
    tmux("-f " + quoted((dir_ / "tmux.conf").string()) + " new-session -d -x 80 -y 25 " +
         quoted("sh " + quoted((dir_ / "run.sh").string())));
  }
  ~TmuxRun() {
    tmux("kill-server");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string tmux(const std::string& arguments) const {
    return runCommand("env -u TMUX tmux -S " + quoted((dir_ / "socket").string()) + " " +
                      arguments + " 2>/dev/null");
  }
  std::string screen(bool colours = false) const {
    return tmux(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t 0");
  }
  // The window with the rows that have scrolled above it (tmux adds a line when the program
  // ends).
  std::string screenAndHistory() const { return tmux("capture-pane -p -S -50 -t 0"); }
  // Polls the window until the text shows; false after ten seconds.
  bool waitFor(const std::string& text, bool colours = false) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (screen(colours).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void keys(const std::string& keys) const { tmux("send-keys -t 0 " + keys); }
  void type(const std::string& text) const { tmux("send-keys -t 0 -l " + quoted(text)); }
  void resize(int columns, int rows) const {
    tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // The exit status, once the program and the shell around it have ended; -1 after ten seconds.
  int status() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (tmux("display -p -t 0 '#{pane_dead}'").rfind('1', 0) == 0) {
        std::string text = readFile(dir_ / "status");
        return text.empty() ? -1 : std::stoi(text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string modesBefore() const { return readFile(dir_ / "before"); }
  std::string modesAfter() const { return readFile(dir_ / "after"); }
  // The program's process: the one child of the pane's shell.
  pid_t program() const {
    std::string shell = tmux("display -p -t 0 '#{pane_pid}'");
    std::string children = readFile("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                                    std::to_string(std::stoi(shell)) + "/children");
    return children.empty() ? -1 : std::stoi(children);
  }
  // The row of the window that starts with this text.
  std::string rowStarting(const std::string& start) const {
    std::istringstream rows(screen());
    for (std::string row; std::getline(rows, row);)
      if (row.rfind(start, 0) == 0) return row;
    return "";
  }

 private:
  std::string socket_;
  fs::path dir_;
};

constexpr const char* prompt = "default =  6 ):";

TEST(TerminalRun, PrinterScreenGlyphsAndTitleColour) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_NE(run.screen().find("then press ENTER \u25C4\u2500\u2518"), std::string::npos)
      << run.screen();
  // The title in yellow, the list in the normal colour.
  std::string coloured = run.screen(true);
  EXPECT_NE(coloured.find("\x1b[93mS K A R V E L"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("40m"), std::string::npos);
}

TEST(TerminalRun, AsciiStandInsOutsideUtf8) {
  TmuxRun run({"LANG=C"});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_NE(run.screen().find("then press ENTER <-+"), std::string::npos) << run.screen();
}

TEST(TerminalRun, NoColorShowsEmphasisBold) {
  TmuxRun run({"NO_COLOR=1"});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  std::string coloured = run.screen(true);
  EXPECT_NE(coloured.find("\x1b[1mS K A R V E L"), std::string::npos) << coloured;
  EXPECT_FALSE(std::regex_search(coloured, std::regex("\x1b\\[(3|4|9|10)[0-7]m"))) << coloured;
}

TEST(TerminalRun, LineEditedWithLeftHomeAndDel) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("x5y");
  ASSERT_TRUE(run.waitFor("6 ): x5y"));
  run.keys("Left Delete Home Delete");
  ASSERT_TRUE(run.waitFor("6 ): 5\n")) << run.screen();
  EXPECT_EQ(run.screen().find("x5"), std::string::npos);
}

TEST(TerminalRun, EscErasesTheLine) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("123");
  ASSERT_TRUE(run.waitFor("6 ): 123"));
  run.keys("Escape");
  ASSERT_TRUE(run.waitFor("6 ):\n")) << run.screen();
  run.type("4");
  EXPECT_TRUE(run.waitFor("6 ): 4\n")) << run.screen();
}

TEST(TerminalRun, BreakKeyEndsTheRunAndRestoresTheTerminal) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("12");
  run.keys("C-c");
  ASSERT_TRUE(run.waitFor("Hit any key to return to system")) << run.screen();
  EXPECT_NE(run.screen().find("6 ): 12*Break*"), std::string::npos) << run.screen();
  run.type("x");
  EXPECT_EQ(run.status(), 0);
  // The last screen stays in the terminal, and the terminal is as it was.
  std::string left = run.screenAndHistory();
  EXPECT_NE(left.find("Hit any key to return to system"), std::string::npos) << left;
  EXPECT_NE(left.find("S K A R V E L"), std::string::npos) << left;
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesBefore(), run.modesAfter());
}

TEST(TerminalRun, SigtermRestoresTheTerminal) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  pid_t program = run.program();
  ASSERT_GT(program, 0);
  kill(program, SIGTERM);
  EXPECT_EQ(run.status(), 143);
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesBefore(), run.modesAfter());
}

TEST(TerminalRun, ResizeInTheMiddleOfATypedLine) {
  TmuxRun run({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("12");
  ASSERT_TRUE(run.waitFor("6 ): 12"));
  std::string before = run.screen();
  run.resize(60, 20);
  ASSERT_TRUE(run.waitFor("80 columns wide")) << run.screen();
  run.resize(80, 25);
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_EQ(run.screen(), before);
  run.type("3");
  EXPECT_TRUE(run.waitFor("6 ): 123\n")) << run.screen();
}

}  // namespace
