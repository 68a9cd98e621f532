// Bytes the terminal front end writes to a pseudo-terminal (TERM=xterm-256color, 80 x 25,
// UTF-8): the printer screen from the start until the prompt waits, then one typed character;
// how long an Esc takes to erase the typed line (the slowest of ten); the program's peak
// resident size; and a whole typical run (tail DRIVE C, Enter to every
// question, COMMAND.COM on C:) from the start to the end of the program.
//
// usage: terminal_bytes [PROGRAM]   (default: the zidoduva built beside this benchmark)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads what the program writes until it has been quiet for a while after `expected` showed
// (a benchmark may wait; the tests never do). At the end of the program's output it returns
// what it has.
std::string readUntilQuiet(int master, const std::string& expected) {
  std::string bytes;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    bool seen = bytes.find(expected) != std::string::npos;
    pollfd p{master, POLLIN, 0};
    int ready = poll(&p, 1, seen ? 300 : 100);
    if (ready == 0) {
      if (seen) return bytes;
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "terminal_bytes: \"%s\" never showed\n", expected.c_str());
        std::exit(1);
      }
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::filesystem::path driveC;
};

// The program on a fresh pseudo-terminal, drive C: a fresh directory.
Child start(const char* program, const std::vector<const char*>& arguments, bool commandCom) {
  Child child;
  char scratch[] = "/tmp/terminal_bytes.XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  child.driveC = scratch;
  if (commandCom) std::ofstream(child.driveC / "COMMAND.COM") << "command processor\r\n";
  winsize size{25, 80, 0, 0};
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (child.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    unsetenv("ZIDODUVA_RECORD");
    unsetenv("ZIDODUVA_DISPLAY");
    setenv("ZIDODUVA_DRIVE_C", scratch, 1);
    std::vector<const char*> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    execv(program, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return child;
}

int finish(Child& child, rusage* usage = nullptr) {
  int status = 0;
  rusage ignored{};
  wait4(child.pid, &status, 0, usage != nullptr ? usage : &ignored);
  close(child.master);
  std::error_code error;
  std::filesystem::remove_all(child.driveC, error);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every screen of the typical run, each answered by Enter once it waits; returns every byte
// written from the start to the end of the program.
size_t wholeRunBytes(const char* program, int& status) {
  Child child = start(program, {"DRIVE", "C"}, true);
  // A word of each screen's text; the run's end is the end of the output.
  const char* screens[] = {"default",  "CONNECTED", "EXPANDED", "PAPER",
                           "OPTIONAL", "CIRCLE",    "FLOPPY"};
  size_t total = 0;
  for (const char* word : screens) {
    total += readUntilQuiet(child.master, word).size();
    if (write(child.master, "\r", 1) != 1) break;
  }
  for (;;) {
    pollfd p{child.master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) {
      std::fprintf(stderr, "terminal_bytes: the whole run did not end\n");
      kill(child.pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t n = read(child.master, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  status = finish(child);
  return total;
}

// Milliseconds from an Esc typed at the prompt to the first byte of the line's erasing, the
// slowest of ten: ncurses waits its escape delay for the rest of a key sequence first.
double slowestEscMs(int master) {
  double slowest = 0;
  for (int i = 0; i < 10; ++i) {
    if (write(master, "7", 1) != 1) return -1;
    readUntilQuiet(master, "7");
    auto start = std::chrono::steady_clock::now();
    if (write(master, "\x1b", 1) != 1) return -1;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return -1;
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    slowest = std::max(slowest, elapsed.count());
    readUntilQuiet(master, "");
  }
  return slowest;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : ZIDODUVA_BINARY;
  Child child = start(program, {}, false);
  std::string screen = readUntilQuiet(child.master, "default =");
  if (write(child.master, "1", 1) != 1) return 1;
  std::string typed = readUntilQuiet(child.master, "1");
  double escMs = slowestEscMs(child.master);
  kill(child.pid, SIGTERM);
  rusage usage{};
  int status = finish(child, &usage);
  int runStatus = -1;
  size_t whole = wholeRunBytes(program, runStatus);

  std::printf("printer screen until the prompt waits: %zu bytes (target at most 2500)\n",
              screen.size());
  std::printf("one typed character: %zu bytes (target at most 16)\n", typed.size());
  std::printf("Esc answered within %.1f ms, the slowest of ten (target at most 50)\n", escMs);
  std::printf("peak resident size: %.2f MiB (target at most 6)\n", usage.ru_maxrss / 1024.0);
  std::printf("exit status after SIGTERM: %d\n", status);
  std::printf("whole typical run: %zu bytes (target at most 20000), exit status %d\n", whole,
              runStatus);
  bool met = screen.size() <= 2500 && typed.size() <= 16 && escMs >= 0 && escMs <= 50 &&
             usage.ru_maxrss <= 6 * 1024 && whole <= 20000 && runStatus == 0;
  return met ? 0 : 1;
}
