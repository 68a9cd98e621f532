#include "terminal/terminal_input.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "console/frontend.h"
#include "model/interruption.h"

namespace zd {

namespace {

// The signals that a wait must wake for, blocked while it decides to wait so that one arriving
// just before is not missed: all of them, since every signal the program handles ends the run,
// and a window change redraws.
sigset_t wakingSignals() {
  sigset_t set;
  sigfillset(&set);
  return set;
}

}  // namespace

TerminalInput::TerminalInput(int inputFd, int sizeFd) : inputFd_(inputFd), sizeFd_(sizeFd) {
  sizeChanged();
}

std::chrono::milliseconds TerminalInput::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

bool TerminalInput::sizeChanged() {
  winsize size{};
  if (::ioctl(sizeFd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  if (size.ws_row == rows_ && size.ws_col == columns_) return false;
  rows_ = size.ws_row;
  columns_ = size.ws_col;
  return true;
}

void TerminalInput::discard() {
  ::tcflush(inputFd_, TCIFLUSH);
}

TerminalInput::Wake TerminalInput::wait(std::string& bytes,
                                        std::optional<std::chrono::milliseconds> timeout) {
  static const sigset_t waking = wakingSignals();
  std::optional<std::chrono::milliseconds> until;
  if (timeout) until = now() + *timeout;
  for (;;) {
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &waking, &previous);
    auto restore = [&] { sigprocmask(SIG_SETMASK, &previous, nullptr); };
    if (int signal = pendingSignal()) {
      restore();
      throw Signalled{signal};
    }
    // Looked at here, with the signals held, so that a change just before the wait is seen.
    if (sizeChanged()) {
      restore();
      return Wake::resized;
    }
    timespec left{};
    if (until) {
      auto remaining = std::max(*until - now(), std::chrono::milliseconds(0));
      left.tv_sec = static_cast<time_t>(remaining.count() / 1000);
      left.tv_nsec = static_cast<long>(remaining.count() % 1000) * 1000000L;
    }
#if defined(ZIDODUVA_PORTABLE_POSIX) || !(defined(__linux__) || defined(__FreeBSD__))
    // POSIX has no ppoll (macOS lacks it); pselect sets the same mask for the wait alone.
    fd_set input;
    FD_ZERO(&input);
    FD_SET(inputFd_, &input);
    int ready = pselect(inputFd_ + 1, &input, nullptr, nullptr, until ? &left : nullptr, &previous);
#else
    pollfd input{inputFd_, POLLIN, 0};
    int ready = ppoll(&input, 1, until ? &left : nullptr, &previous);
#endif
    int error = errno;
    restore();
    if (ready < 0) {
      if (error == EINTR || error == EAGAIN) continue;
      throw InputEnded{InputEnded::Cause::terminalEnded};
    }
    if (ready == 0) return Wake::timeout;
    char chunk[256];
    ssize_t n = ::read(inputFd_, chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
      return Wake::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // The end of the input or a terminal that went away; a signal that came with it (SIGHUP)
    // wins.
    throwIfSignalled();
    throw InputEnded{InputEnded::Cause::terminalEnded};
  }
}

}  // namespace zd
