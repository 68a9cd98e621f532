#pragma once
// SIGINT, SIGTERM and SIGHUP end the run in an orderly way: the handler only notes the signal
// and interrupts a blocking read; the key wait that sees it throws Signalled, so files are
// abandoned and the terminal restored on the way out. SIGPIPE is ignored: a closed standard
// output is reported as a write error instead.

namespace zd {

void installSignalHandlers();
// The signal that arrived, or 0.
int pendingSignal();
// Throws Signalled when a signal has arrived.
void throwIfSignalled();

}  // namespace zd
