#pragma once
// SIGINT, SIGTERM and SIGHUP end the run in an orderly way: the handler only notes the signal
// (model/interruption.h) and interrupts a blocking read. SIGPIPE is ignored: a closed standard
// output is reported as a write error instead.

namespace zd {

void installSignalHandlers();

}  // namespace zd
