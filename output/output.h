#pragma once
// The output and installation stages: definitions file, speed count, command processor,
// printer-support files, closing text.

#include <cstdint>
#include <functional>

#include "console/console.h"
#include "dos/files.h"
#include "interview/answers.h"

namespace zd {

struct SpeedFigures {
  int16_t speedFigure;
  int16_t speedThird;
  int16_t speedTenth;
};

// The three figures for a count that took this many seconds (pure).
SpeedFigures speedFigures(float elapsedSeconds);
// Times the count through the whole range of a 16-bit counter and returns its figures.
SpeedFigures measureSpeed();
// The count itself: 65535 passes over a counter in memory. Returns the final counter (32767).
int16_t speedCount();

// Creates KV.DEF on channel 1 and writes it up to the unfinished last line.
void writeDefinitionsFile(Console& console, Files& files, ConfigAnswers& answers);
// Decides the command-processor path, finishes the last line, closes the file and shows its name.
void locateShell(Console& console, Files& files, ConfigAnswers& answers);
// The shellPath for a typed answer to the command-processor question.
Text shellPathFromAnswer(std::string_view typed);
// Floppy installations: presence tests, disk prompt, copies. After Esc, runs atStop (the run's
// ending point) before the list of files to copy by hand, then ends the program.
void transferSupportFiles(Console& console, Files& files, ConfigAnswers& answers,
                          const std::function<void()>& atStop = {});
// The closing text; ends the program.
[[noreturn]] void showClosing(Console& console, ConfigAnswers& answers);

}  // namespace zd
