#pragma once
// The interview sequence: the program's entry once the front end is chosen.

#include "console/console.h"
#include "dos/files.h"

namespace zd {

// Runs every stage in order and ends the dialogue whichever way it ends (completed, Esc at the
// disk prompt, failure report, break key); then, the front end finished (last snapshot written
// out, terminal restored), puts the completed files in place together. Returns the exit status,
// 0 for every ending of the dialogue. InputEnded, Signalled, PlacingFailed and whatever the key
// record throws pass through with every file as it was before the run.
int runInterview(Console& console, Files& files);

// The closing sequence after a failure or a break: files closed, a line end, and on an
// interactive console "Hit any key to return to system" and one key; a last line end.
void closingSequence(Console& console, Files& files);

}  // namespace zd
