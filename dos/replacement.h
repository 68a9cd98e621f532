#pragma once
// A new file taking the place of a target (or a new name), the seam between the file channels
// and each kind of drive. It is written and completed while the dialogue runs, the target left
// untouched; it is put in place (commit) only at the run's ending, together with the run's other
// new files. Until the last of them is in place, a committed replacement can still be reverted,
// which brings the old file back; settle then drops the old file for good.
//
// Each kind of drive has its own: a host directory writes a temporary file beside the target,
// syncs it, swaps it with the target and syncs the directory (host_replacement.h); a disk image
// can write new clusters, then the directory entry, keeping the old chain until settle.

#include <string>
#include <string_view>

#include "model/failure.h"

namespace zd {

// The new file could not be put in place at the run's ending; the target is as it was.
struct PlacingFailed {
  std::string name;  // the DOS name the dialogue gave
  int error;         // the host errno; 0 when code says it
  // Every old file is back: this one's and those of the files put in place before it.
  bool restored = true;
  int code = 0;             // the failure code, when the drive gave one (an image)
  std::string detail = {};  // why, when the drive knows ("the image changed ...")
};

class Replacement {
 public:
  // Discards a replacement never committed: nothing of it remains, the target as it was.
  virtual ~Replacement() = default;

  // Appends bytes. Throws Failure, or Signalled when a signal arrives meanwhile.
  virtual void write(std::string_view bytes, StepPlace where) = 0;
  // Every byte written out to the disk; the target still as it was. Throws as write does.
  virtual void complete(StepPlace where) = 0;
  // Just before any file of the run is put in place: throws Failure (with the place of the
  // statement that completed the file) when this one cannot be, such as an image that another
  // program holds open. Nothing is changed by it.
  virtual void checkPlaceable() {}
  // The completed file under the target's name, durably; the old file kept aside. Throws
  // PlacingFailed, leaving the target as it was.
  virtual void commit() = 0;
  // After commit: the old file back under its name. False when it could not be brought back.
  virtual bool revert() noexcept = 0;
  // After commit: the old file dropped.
  virtual void settle() noexcept = 0;
  virtual const std::string& name() const = 0;
};

}  // namespace zd
