#include "app/signals.h"

#include <csignal>
#include <initializer_list>

#include "model/interruption.h"

namespace zd {

namespace {
extern "C" void onSignal(int signal) {
  noteSignal(signal);
}
}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and sees the signal
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zd
