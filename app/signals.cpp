#include "app/signals.h"

#include <csignal>

#include "model/interruption.h"

namespace zd {

namespace {
extern "C" void onSignal(int signal) {
  noteSignal(signal);
}
}  // namespace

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
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace zd
