#pragma once
// The signal that ends the run. A signal handler only notes the signal here; the code that waits
// or writes checks the note at its safe points and throws Signalled, so that files are abandoned
// and the terminal restored on the way out.

#include "model/program_stop.h"

namespace zd {

// A signal that ends the process arrived. Status 128 plus the signal.
struct Signalled : ProgramStop {
  explicit Signalled(int number) : signal(number) {}
  int signal;
};

// Called from a signal handler: async-signal-safe.
void noteSignal(int signal) noexcept;
// The signal that arrived, or 0.
int pendingSignal() noexcept;
// Throws Signalled when a signal has arrived.
void throwIfSignalled();

namespace testing {
// Forgets the signal noted, so that one test's signal does not end the next test's run.
void clearPendingSignal() noexcept;
}  // namespace testing

}  // namespace zd
