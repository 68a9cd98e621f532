// Bytes the terminal front end writes to a pseudo-terminal (TERM=xterm-256color, 80 x 25,
// UTF-8): the printer screen from the start until the prompt waits, then one typed character;
// and the program's peak resident size.
//
// usage: terminal_bytes [PROGRAM]   (default: the zidoduva built beside this benchmark)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads what the program writes until it has been quiet for a while after `expected` showed
// (a benchmark may wait; the tests never do).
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

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : ZIDODUVA_BINARY;
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    char scratch[] = "/tmp/terminal_bytes.XXXXXX";
    if (mkdtemp(scratch) != nullptr) setenv("ZIDODUVA_DRIVE_C", scratch, 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen = readUntilQuiet(master, "default =");
  if (write(master, "1", 1) != 1) return 1;
  std::string typed = readUntilQuiet(master, "1");
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::printf("printer screen until the prompt waits: %zu bytes (target at most 2500)\n",
              screen.size());
  std::printf("one typed character: %zu bytes (target at most 16)\n", typed.size());
  std::printf("peak resident size: %.2f MiB (target at most 6)\n", usage.ru_maxrss / 1024.0);
  std::printf("exit status after SIGTERM: %d\n",
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  bool met = screen.size() <= 2500 && typed.size() <= 16 && usage.ru_maxrss <= 6 * 1024;
  return met ? 0 : 1;
}
