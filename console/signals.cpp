#include "console/signals.h"

#include <csignal>

#include "console/frontend.h"

namespace zd {

namespace {
volatile std::sig_atomic_t arrived = 0;

extern "C" void noteSignal(int signal) { arrived = signal; }
}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and sees the signal
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int pendingSignal() { return arrived; }

void throwIfSignalled() {
  if (arrived != 0) throw Signalled{arrived};
}

}  // namespace zd
