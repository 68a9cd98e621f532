// zidoduva_own_peak REPORT_FD PROGRAM [ARGUMENT...]: runs the program as its child and writes to
// REPORT_FD the program's process id as a line when it starts, and its own peak resident size in
// KiB as a line when it has ended; then ends as the program did, with its exit status or by its
// signal.
//
// A child forked from a test process that has grown carries the test's high-water mark over its
// exec into its own peak figure. Started from this small freshly exec'd process instead, the
// program's figure is its own. The test signals and kills the program itself through the reported
// process id; this process only waits and reports.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes the whole text: the reader must see every figure or none.
bool writeAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool writeNumber(int fd, long number) {
  char line[32];
  std::snprintf(line, sizeof line, "%ld\n", number);
  return writeAll(fd, line);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: zidoduva_own_peak REPORT_FD PROGRAM [ARGUMENT...]\n", stderr);
    return 125;
  }
  char* end = nullptr;
  const long reportFd = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || reportFd < 0) {
    std::fprintf(stderr, "zidoduva_own_peak: not a descriptor: %s\n", argv[1]);
    return 125;
  }
  const int report = static_cast<int>(reportFd);

  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("zidoduva_own_peak: fork");
    return 125;
  }
  if (pid == 0) {
    ::close(report);  // the program must not hold the report open, nor see it
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  // Without the process id the test could not signal the program; a lost report ends the run.
  if (!writeNumber(report, pid)) ::kill(pid, SIGKILL);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("zidoduva_own_peak: waitpid");
      return 125;
    }
  }
  // The only child waited for, so the children's peak is the program's.
  rusage usage{};
  if (::getrusage(RUSAGE_CHILDREN, &usage) == 0) writeNumber(report, usage.ru_maxrss);
  ::close(report);

  if (WIFSIGNALED(status)) {
    const int ending = WTERMSIG(status);
    // The program has left its core, if any; this process ends by the same signal without one.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(ending, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, ending);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(ending);
    return 128 + ending;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
