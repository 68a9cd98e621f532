#pragma once
// The interview sequence: the program's entry once the front end is chosen.

#include <optional>
#include <string>

#include "console/console.h"
#include "dos/files.h"

namespace zd {

// How the dialogue ended, for the caller's exit status and its one line on standard error.
struct Ending {
  int status = 0;      // 0 completed, 3 failure report, 4 stopped by the user
  std::string reason;  // empty for a completed run: why it ended otherwise, without "zidoduva: "
};

// Runs every stage in order and ends the dialogue whichever way it ends (completed, Esc at the
// disk prompt, failure report, break key). The completed files are put in place at the ending
// point: just before the closing text, before the list of files to copy by hand after Esc, and
// before the closing sequence of a failure report or a break; a failure while putting them in
// place is shown as the failure report of the step that closed that file, with every file as
// before. Then the front end is finished (last snapshot written out, terminal restored).
// InputEnded, Signalled and whatever the key record throws pass through; before the ending
// point every file is then as it was before the run, after it the placed files stand
// (Files::placed).
Ending runInterview(Console& console, Files& files);

// The closing sequence after a failure or a break: files closed, the completed ones put in
// place, a line end, and on an interactive console "Hit any key to return to system" and one
// key; a last line end. Returns the failure of putting the files in place, already reported on
// the screen, if there was one.
std::optional<Failure> closingSequence(Console& console, Files& files);

// Where the dialogue waits, for the line on standard error: "at the support-disk prompt for
// drive B:", or the text of the line the cursor is on ("at \"Please choose ...\"").
std::string waitingAt(const Screen& screen);

// The line on standard error for a failure: its code, meaning and the clause saying why.
std::string failureReason(const Failure& failure);

}  // namespace zd
