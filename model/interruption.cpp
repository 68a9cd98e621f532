/*
 * Keeps the latest noted signal in one variable; throwing does not clear it, so later checks throw
 * again.
 */
#include "model/interruption.h"

#include <csignal>

namespace zd {

namespace {
// A type that a handler may write while the interrupted code reads it.
volatile std::sig_atomic_t arrived = 0;
}  // namespace

void noteSignal(int signal) noexcept {
  arrived = signal;
}

int pendingSignal() noexcept {
  return arrived;
}

void throwIfSignalled() {
  if (arrived != 0) throw Signalled{arrived};
}

namespace testing {
void clearPendingSignal() noexcept {
  arrived = 0;
}
}  // namespace testing

}  // namespace zd
