#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "model/interruption.h"

namespace zd::host {

namespace {

extern "C" void onSignal(int signal) {
  noteSignal(signal);
}

// Waits for the descriptor to take events; false with errno set when the wait failed.
bool await(int fd, short events, int timeout) {
  pollfd entry{fd, events, 0};
  int ready = ::poll(&entry, 1, timeout);
  if (ready < 0) return false;
  return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

Transfer readSome(Stream stream, std::span<char> into) {
  for (;;) {
    ssize_t n = ::read(stream.number, into.data(), into.size());
    if (n >= 0) return {static_cast<size_t>(n), 0};
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
    // A non-blocking input: wait until it has bytes or its end, so that it never spins.
    if (!await(stream.number, POLLIN, -1) && errno == EINTR) return {0, EINTR};
  }
}

Transfer writeSome(Stream stream, std::string_view bytes) {
  ssize_t n = ::write(stream.number, bytes.data(), bytes.size());
  if (n >= 0) return {static_cast<size_t>(n), 0};
  if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
  pollfd entry{stream.number, POLLOUT, 0};
  if (::poll(&entry, 1, -1) < 0) return {0, errno};
  return {0, EAGAIN};
}

bool writableNow(Stream stream) {
  pollfd entry{stream.number, POLLOUT, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLOUT) != 0;
}

bool isTerminal(Stream stream) {
  return ::isatty(stream.number) == 1;
}

std::optional<FileIdentity> identityOf(Stream stream) {
  struct stat info {};
  if (::fstat(stream.number, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void holdStandardStreams() {
  for (int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free number is fd itself, closed as it is.
    int opened = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::vector<int> handledSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#if defined(SIGPOLL) && defined(__linux__)
  signals.push_back(SIGPOLL);  // ends the process by default on Linux
#endif
#ifdef SIGLOST
  signals.push_back(SIGLOST);
#endif
#if defined(SIGEMT)
  signals.push_back(SIGEMT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  // Every handled signal is held off while one handler runs: the note is one plain store.
  sigemptyset(&action.sa_mask);
  const std::vector<int> signals = handledSignals();
  for (int signal : signals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or write returns EINTR and sees it
  for (int signal : signals) sigaction(signal, &action, nullptr);
  ignoreBrokenPipe();
  std::signal(SIGXFSZ, SIG_IGN);
}

void ignoreBrokenPipe() {
  std::signal(SIGPIPE, SIG_IGN);
}

std::string signalName(int signal) {
  struct Named {
    int number;
    const char* name;
  };
  // strsignal's text is translated; these are the names a user looks up.
  static constexpr Named names[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
      {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGPIPE, "SIGPIPE"}};
  for (const Named& named : names)
    if (named.number == signal) return named.name;
  return "signal " + std::to_string(signal);
}

LocalTime localTimeNow() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

const char* environmentValue(const char* name) {
  return std::getenv(name);
}

}  // namespace zd::host
