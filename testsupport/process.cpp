#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zd::test {
std::vector<std::string> childEnvironment(const EnvironmentChanges& additions,
                                          std::string_view droppedPrefix) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(text.substr(0, equals));
    if (!droppedPrefix.empty() && name.rfind(droppedPrefix, 0) == 0) continue;
    variables[name] = std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : additions) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }
  std::vector<std::string> result;
  result.reserve(variables.size());
  for (const auto& [name, value] : variables) result.push_back(name + '=' += value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& text : strings) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::optional<std::filesystem::path> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string searched = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  searched += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::string_view folders = searched;
  while (true) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    if (!folder.empty()) {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

int closingPipe(int ends[2]) {
#if defined(ZIDODUVA_PORTABLE_POSIX) || !defined(__linux__)
  if (::pipe(ends) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
      int error = errno;
      ::close(ends[0]), ::close(ends[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
#else
  return ::pipe2(ends, O_CLOEXEC);
#endif
}

int replaceClosing(int from, int to) {
#if defined(ZIDODUVA_PORTABLE_POSIX) || !defined(__linux__)
  if (::dup2(from, to) < 0) return -1;
  return ::fcntl(to, F_SETFD, FD_CLOEXEC) == 0 ? to : -1;
#else
  return ::dup3(from, to, O_CLOEXEC);
#endif
}

ProcessResult runProcess(const ProcessRun& run) {
  std::vector<std::string> environment = childEnvironment(run.environment);
  std::vector<std::string> arguments{run.program.string()};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  std::string workingDirectory = run.workingDirectory.string();

  int out[2], err[2];
  if (closingPipe(out) != 0) throw std::runtime_error(std::strerror(errno));
  if (closingPipe(err) != 0) {
    ::close(out[0]), ::close(out[1]);
    throw std::runtime_error(std::strerror(errno));
  }
  int nullInput = -1;
  if (run.input.empty()) {
    nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else {
    // Small enough for the pipe to hold it all, so it is written before the child starts.
    int in[2];
    if (closingPipe(in) != 0) throw std::runtime_error(std::strerror(errno));
    if (::write(in[1], run.input.data(), run.input.size()) !=
        static_cast<ssize_t>(run.input.size()))
      throw std::runtime_error("input too large for a pipe");
    ::close(in[1]);
    nullInput = in[0];
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    if (nullInput >= 0) ::dup2(nullInput, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The test runner may ignore SIGPIPE or block signals; the child starts as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (nullInput >= 0) ::close(nullInput);
  ::close(out[1]);
  ::close(err[1]);
  int fds[2] = {out[0], err[0]};
  if (pid < 0) {
    int error = errno;
    ::close(fds[0]), ::close(fds[1]);
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }

  ProcessResult result;
  std::string* into[2] = {&result.out, &result.err};
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(run.timeoutSeconds));
  while (fds[0] >= 0 || fds[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(polled, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k] < 0 || polled[k].revents == 0) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[k], buffer, sizeof buffer);
      if (n > 0) {
        into[k]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k]);
        fds[k] = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);

  int status = 0;
  pid_t done = 0;
  // The output closes as the program exits, a moment before it can be reaped: look again soon.
  useconds_t pause = 500;
  // A program that closed its output but lives on is still held to the deadline.
  while (done != pid) {
    done = ::waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (done < 0 && errno != EINTR) return result;
    if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
    } else if (done == 0) {
      ::usleep(pause);
      pause = std::min<useconds_t>(pause * 2, 10000);
    }
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace zd::test
