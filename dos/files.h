#pragma once
// File channels of the dialogue. Names are DOS names ("A:KV.DEF", "\DOS\COMMAND.COM") resolved
// through the drive mapping of the drive map. Every failing operation throws a Failure with the
// code of the failure table and the caller's place.
//
// Files written (text output and copy targets) are replacements (replacement.h): written beside
// the target and completed while the dialogue runs, and put in place together only when the run
// reaches its ending point (commitAll). Until then every target stays exactly as it was, so a run
// that ends in any other way leaves the files as they were before it. Between host operations the
// layer checks for a signal and throws Signalled.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "dos/drive_map.h"
#include "dos/replacement.h"
#include "host/files.h"
#include "model/failure.h"

namespace zd {

class Files {
 public:
  explicit Files(const DriveMap& drives);
  ~Files();  // discards everything not yet committed
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Creates the file (or replaces it when it exists) and opens the channel for text output.
  void createTextFile(std::string_view name, int channel, StepPlace where = step::fileOperation);
  void writeText(int channel, std::string_view text, bool endLine,
                 StepPlace where = step::fileOperation);
  void writeNumber(int channel, int16_t value, bool endLine, StepPlace where = step::fileOperation);
  void writeNumber(int channel, float value, bool endLine, StepPlace where = step::fileOperation);
  // Opens an existing regular file (or a link to one inside the drive) for reading; anything
  // else fails without being opened.
  void openForReading(std::string_view name, int channel, StepPlace where = step::fileOperation);
  // Writes out and closes the channels named; channels not open are passed over.
  void closeFiles(std::initializer_list<int> channels, StepPlace where = step::fileOperation);
  void closeAllFiles(StepPlace where = step::fileOperation);
  // Copies a file of 1 to 10000 bytes whole onto the target, on channels 1 and 2.
  void copyWholeFile(std::string_view source, std::string_view target,
                     StepPlace where = step::fileOperation);

  // The dialogue ends before its files are complete (failure report, break): unfinished files
  // are removed and the files they would have replaced stay as they were. Completed files wait
  // for commitAll.
  void abandonAll() noexcept;
  // The run ends without reaching an ending (signal, input ended, output closed): nothing it
  // wrote is kept, complete or not.
  void discardAll() noexcept;
  // The run reached its ending point: every completed file is put in place, in the order
  // completed. A signal that arrives before the last one is in place and durable (Signalled), or
  // a file that cannot be put in place, brings back every old file and discards the new ones;
  // the latter throws the Failure of the step that closed that file, with the host's code. A
  // file refused before anything is switched (an image in use) throws its Failure the same way,
  // every old file untouched.
  void commitAll();
  // Whether commitAll put the run's files in place: from then on they stand.
  bool placed() const;
  // A drive as a user finds it on the host, for messages: "A: (disks/a.img)", or "A:" alone
  // for a drive that nothing maps.
  std::string drivePlace(char drive) const;

  // Replacing this file fails as a read-only file does: the key record.
  void neverReplace(host::FileIdentity file);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zd
