#pragma once
// File channels of the dialogue. Names are DOS names ("A:KV.DEF", "\DOS\COMMAND.COM") resolved
// through the drive mapping of the drive map. Every failing operation throws a Failure with the
// code of the failure table and the caller's place.
//
// Files written (text output and copy targets) go to a temporary file beside the target and are
// renamed onto the target's name only when complete; abandonAll() removes what is unfinished.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "dos/drive_map.h"
#include "model/failure.h"

namespace zd {

class Files {
 public:
  explicit Files(const DriveMap& drives);
  ~Files();  // abandons what is unfinished
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Creates the file (or replaces it when it exists) and opens the channel for text output.
  void createTextFile(std::string_view name, int channel, StepPlace where = step::fileOperation);
  void writeText(int channel, std::string_view text, bool endLine,
                 StepPlace where = step::fileOperation);
  void writeNumber(int channel, int16_t value, bool endLine, StepPlace where = step::fileOperation);
  void writeNumber(int channel, float value, bool endLine, StepPlace where = step::fileOperation);
  // Opens an existing regular file for reading; anything else fails.
  void openForReading(std::string_view name, int channel, StepPlace where = step::fileOperation);
  // Writes out and closes the channels named; channels not open are passed over.
  void closeFiles(std::initializer_list<int> channels, StepPlace where = step::fileOperation);
  void closeAllFiles(StepPlace where = step::fileOperation);
  // Copies a file of 1 to 10000 bytes whole onto the target, on channels 1 and 2.
  void copyWholeFile(std::string_view source, std::string_view target,
                     StepPlace where = step::fileOperation);

  // The run ends before its files are complete (failure report, break, signal, input ended):
  // unfinished files are removed and the files they would have replaced stay as they were.
  void abandonAll() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zd
