#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

namespace {

pid_t forkChild(char* const argv[], char* const envp[], const ChildSetup& setup) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here to exec.
  for (auto [from, to] : setup.moves) {
    // dup2 onto itself would leave close-on-exec set.
    if (from == to)
      ::fcntl(to, F_SETFD, 0);
    else
      ::dup2(from, to);
  }
  for (int fd : setup.closes) ::close(fd);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                 static_cast<rlim_t>(setup.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

#if defined(__GLIBC__) && !defined(ZIDODUVA_PORTABLE_POSIX)
// glibc starts a posix_spawn child without copying the parent's memory map (a vfork-like clone),
// where fork copies the page tables and then every page the parent writes: from a test process
// grown large, above all under AddressSanitizer, that was most of what the suite's many short
// tmux, mtools and program runs cost. It needs glibc's own call to change the directory, so the
// portable build forks, as it does for a file size limit, which posix_spawn cannot set.
int spawnChild(pid_t& pid, char* const argv[], char* const envp[], const ChildSetup& setup) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  if (int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  int error = 0;
  // Onto itself, adddup2 clears close-on-exec.
  for (auto [from, to] : setup.moves)
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, from, to);
  for (int fd : setup.closes)
    if (error == 0) error = posix_spawn_file_actions_addclose(&actions, fd);
  if (error == 0 && !setup.workingDirectory.empty())
    error = posix_spawn_file_actions_addchdir_np(&actions, setup.workingDirectory.c_str());
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &pipe);
  if (error == 0)
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (error == 0) error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}
#endif

}  // namespace

pid_t startChild(char* const argv[], char* const envp[], const ChildSetup& setup) {
#if defined(__GLIBC__) && !defined(ZIDODUVA_PORTABLE_POSIX)
  pid_t pid = -1;
  if (setup.fileSizeLimit < 0 && spawnChild(pid, argv, envp, setup) == 0) return pid;
    // Not started (no such program, a folder that cannot be entered): the forked child ends with
    // the status a shell would give.
#endif
  return forkChild(argv, envp, setup);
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
  // The test runner may ignore SIGPIPE or block signals; the child starts as from a shell.
  ChildSetup setup;
  if (nullInput >= 0) setup.moves.emplace_back(nullInput, 0);
  setup.moves.emplace_back(out[1], 1);
  setup.moves.emplace_back(err[1], 2);
  setup.workingDirectory = workingDirectory;
  pid_t pid = startChild(argv.data(), envp.data(), setup);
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
