#include "app/sequence.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "interview/answers.h"
#include "interview/stages.h"
#include "model/cp437.h"
#include "output/output.h"

namespace zd {
namespace {

// The run's files go into place here, and only here, before the screen says how it ended: a
// failure in doing so can still be reported on it.
void reachEndingPoint(Console& console, Files& files) {
  // Writing out the last buffered text can still fail; that is reported like any failure.
  files.closeAllFiles(step::closeAtTheEnd);
  console.frontEnd().deliver();
  files.commitAll();
}

std::string listed(const ConfigAnswers& answers) {
  std::string names;
  for (int k = 1; k <= answers.supportFileCount; ++k) {
    if (k > 1) names += k == answers.supportFileCount ? " and " : ", ";
    names += answers.supportFiles[k];
  }
  return names;
}

// The stages in their fixed order. Returns only through an exception: showClosing and the Esc
// of the disk prompt end the program with ProgramEnd; stopped tells which.
[[noreturn]] void runStages(Console& console, Files& files, std::string& stopped) {
  ConfigAnswers answers;
  choosePrinter(console, answers);
  refinePrinterModel(console, answers);
  chooseConnection(console, answers);
  chooseMemoryAndWidth(console, answers);
  chooseMouseDisplayAndCircles(console, answers);
  chooseDestination(console, answers);
  writeDefinitionsFile(console, files, answers);
  locateShell(console, files, answers);
  if (answers.mediaKind == 1) {
    transferSupportFiles(console, files, answers, [&] {
      reachEndingPoint(console, files);
      const std::string target =
          files.drivePlace(answers.defDrive.empty() ? 'C' : answers.defDrive[0]);
      stopped = "stopped by Esc at the support-disk prompt for drive " + answers.supportDrive +
                "; KV.DEF was written to " + target + ", and " + listed(answers) +
                " are still to be copied by hand from the support disk to " + target;
    });
  }
  reachEndingPoint(console, files);
  showClosing(console, answers);
}

Ending runToEnding(Console& console, Files& files) {
  try {
    std::string stopped;
    try {
      runStages(console, files, stopped);
    } catch (const ProgramEnd&) {
      if (stopped.empty()) return {};
      return {4, stopped};
    }
  } catch (const Failure& failure) {
    console.printPlain("\r\n" + failureReport(failure) + "\r\n");
    std::optional<Failure> placing = closingSequence(console, files);
    return {3, failureReason(placing.value_or(failure))};
  } catch (const BreakKey&) {
    const std::string at = waitingAt(console.screen());
    std::optional<Failure> placing = closingSequence(console, files);
    if (placing) return {3, failureReason(*placing)};
    return {4, "stopped by the break key (Ctrl-C) " + at +
                   (files.placed() ? "; the files completed before it were written"
                                   : "; every file is as it was before the run")};
  }
  return {};
}

}  // namespace

std::string waitingAt(const Screen& screen) {
  auto rowOf = [&](int row) {
    std::string text;
    for (int column = 1; column <= Screen::columns; ++column)
      appendUtf8(text, screen.cell(row, column).code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  int row = std::min(screen.cursorRow(), Screen::windowRows);
  std::string text = rowOf(row);
  while (text.empty() && row > 1) text = rowOf(--row);
  constexpr std::string_view breakMark = "*Break*";
  if (text.ends_with(breakMark)) text.erase(text.size() - breakMark.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  constexpr std::string_view diskPrompt = "If you cannot use ";
  if (text.starts_with(diskPrompt) && text.size() >= diskPrompt.size() + 2)
    return "at the support-disk prompt for drive " + text.substr(diskPrompt.size(), 2);
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "at a blank screen";
  return "at \"" + text.substr(start) + "\"";
}

std::string failureReason(const Failure& failure) {
  std::string reason =
      "failure " + std::to_string(failure.code) + " (" + failureMeaning(failure.code) + ")";
  if (!failure.detail.empty()) reason += ": " + failure.detail;
  return reason;
}

std::optional<Failure> closingSequence(Console& console, Files& files) {
  // Unlike a plain close, this keeps the definitions file the user already had: a run that did
  // not finish must not replace a working configuration with half of a new one.
  files.abandonAll();
  std::optional<Failure> placing;
  try {
    console.frontEnd().deliver();
    files.commitAll();
  } catch (const Failure& failure) {
    placing = failure;
    console.printPlain("\r\n" + failureReport(failure) + "\r\n");
  }
  console.printPlain("\r\n");
  if (console.frontEnd().interactive()) {
    console.printPlain("Hit any key to return to system");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    console.discardKeys();
    console.waitForKeyUnrecorded();
  }
  console.printPlain("\r\n");
  return placing;
}

Ending runInterview(Console& console, Files& files) {
  bool finished = false;
  auto finish = [&] {
    if (finished) return;
    finished = true;
    console.frontEnd().finish(console.screen());
  };
  try {
    Ending ending = runToEnding(console, files);
    finish();
    return ending;
  } catch (...) {
    // Input ended, output closed, a signal, or anything unforeseen: nothing the run wrote
    // stays behind unless it was already put in place, and the front end still gets its last
    // word.
    files.discardAll();
    try {
      finish();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first failure is the one rethrown
      // The output is gone or a signal has come: what ended the run is the first of them.
    }
    throw;
  }
}

}  // namespace zd
