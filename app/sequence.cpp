#include "app/sequence.h"

#include <chrono>
#include <thread>

#include "interview/answers.h"
#include "interview/stages.h"
#include "output/output.h"

namespace zd {
namespace {

// The stages in their fixed order. Returns only through an exception: showClosing and the Esc
// of the disk prompt end the program with ProgramEnd.
[[noreturn]] void runStages(Console& console, Files& files) {
  ConfigAnswers answers;
  choosePrinter(console, answers);
  refinePrinterModel(console, answers);
  chooseConnection(console, answers);
  chooseMemoryAndWidth(console, answers);
  chooseMouseDisplayAndCircles(console, answers);
  chooseDestination(console, answers);
  writeDefinitionsFile(console, files, answers);
  locateShell(console, files, answers);
  if (answers.mediaKind == 1) transferSupportFiles(console, files, answers);
  showClosing(console, answers);
}

// Every ending the dialogue itself describes: the status is 0 for all of them.
int runToEnding(Console& console, Files& files) {
  try {
    try {
      runStages(console, files);
    } catch (const ProgramEnd&) {
      // Writing out the last buffered text can still fail; that is reported like any failure.
      files.closeAllFiles(step::closeAtTheEnd);
      return 0;
    }
  } catch (const Failure& failure) {
    console.printPlain("\r\n" + failureReport(failure) + "\r\n");
    closingSequence(console, files);
  } catch (const BreakKey&) {
    closingSequence(console, files);
  }
  return 0;
}

}  // namespace

void closingSequence(Console& console, Files& files) {
  // Unlike a plain close, this keeps the definitions file the user already had: a run that did
  // not finish must not replace a working configuration with half of a new one.
  files.abandonAll();
  console.printPlain("\r\n");
  if (console.frontEnd().interactive()) {
    console.printPlain("Hit any key to return to system");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    console.discardKeys();
    console.waitForKeyUnrecorded();
  }
  console.printPlain("\r\n");
}

int runInterview(Console& console, Files& files) {
  bool finished = false;
  auto finish = [&] {
    if (finished) return;
    finished = true;
    console.frontEnd().finish(console.screen());
  };
  try {
    int status = runToEnding(console, files);
    // The new files go into place only once the transcript is out: a run that cannot tell
    // what it did must not have done it.
    finish();
    files.commitAll();
    return status;
  } catch (...) {
    // Input ended, output closed, a signal, or anything unforeseen: nothing the run wrote
    // stays behind, and the front end still gets its last word.
    files.discardAll();
    finish();
    throw;
  }
}

}  // namespace zd
