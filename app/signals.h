#pragma once
// Every signal whose default action would end the process and that can be caught without harm
// ends the run in an orderly way instead: the handler only notes the signal
// (model/interruption.h) and interrupts a blocking call, and the run then ends at its next safe
// point with the terminal restored, every file as it was before the run, and status 128 plus
// the signal. SIGPIPE is ignored, so a closed standard output is reported as a write error;
// SIGXFSZ is ignored, so a write beyond the file-size limit fails as on a full disk.
//
// The faults that a handler cannot return from (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT) keep their default action.

#include <vector>

namespace zd {

void installSignalHandlers();

// The signals installSignalHandlers handles.
std::vector<int> handledSignals();

}  // namespace zd
