#include "host/process.h"

#include <emscripten.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

// The process in a web page: the page gives the dialogue its screen and keys itself, so
// standard input has nothing to read (emscripten's own stdin would open the browser's prompt
// box) and output and error go to the page's console. A page receives no signals, and no other
// process can hold its in-memory images open.

namespace {

// The browser's local time of day, as year, month, day, hour, minute and second.
// (clang-format would reflow the body, which is JavaScript.)
// clang-format off
EM_JS(void, zd_local_time, (int* parts), {
  const now = new Date();
  const values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                  now.getMinutes(), now.getSeconds()];
  for (let i = 0; i < values.length; ++i) HEAP32[(parts >> 2) + i] = values[i];
});
// clang-format on

}  // namespace

namespace zd::host {

Transfer readSome(Stream stream, std::span<char> into) {
  if (stream.number == standardInput.number) return {0, 0};
  ssize_t n = ::read(stream.number, into.data(), into.size());
  if (n < 0) return {0, errno};
  return {static_cast<size_t>(n), 0};
}

Transfer writeSome(Stream stream, std::string_view bytes) {
  ssize_t n = ::write(stream.number, bytes.data(), bytes.size());
  if (n < 0) return {0, errno};
  return {static_cast<size_t>(n), 0};
}

// The page's console never makes a writer wait.
bool writableNow(Stream) {
  return true;
}

bool isTerminal(Stream) {
  return false;
}

std::optional<FileIdentity> identityOf(Stream) {
  return std::nullopt;
}

void holdStandardStreams() {}

std::vector<int> handledSignals() {
  return {};
}

void installSignalHandlers() {}

void ignoreBrokenPipe() {}

std::string signalName(int signal) {
  struct Named {
    int number;
    const char* name;
  };
  static constexpr Named names[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
      {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGPIPE, "SIGPIPE"}};
  for (const Named& named : names)
    if (named.number == signal) return named.name;
  return "signal " + std::to_string(signal);
}

LocalTime localTimeNow() {
  int parts[6] = {};
  zd_local_time(parts);
  return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
}

// The environment emscripten makes up for the page (a HOME, a LANG from the browser's language)
// and what the program set in it.
const char* environmentValue(const char* name) {
  return std::getenv(name);
}

// The page's images are in no table: the look at the start passes over them without a word.
std::optional<ListedImage> listedImageAt(const std::string&) {
  return std::nullopt;
}

// No other process can reach the page's memory: nobody else holds an image.
std::optional<std::vector<ImageHolder>> holdersOf(const ListedImage&, const std::string&) {
  return std::vector<ImageHolder>{};
}

}  // namespace zd::host
