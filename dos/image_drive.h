#pragma once
// A drive that is a disk image: a floppy image, a partition-less image, or partition N of a
// hard-disk image written "IMAGE@N". The image is opened once for the run (for reading only when
// the drive is mounted read-only or the file has no write bits) and the FAT file system in it
// found. Failures are Failures with the program's codes: an image that is not there is a drive
// with no disk (71), an image that holds no sound file system a media error (72).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/block_device.h"
#include "dos/drive_map.h"
#include "dos/fat_volume.h"
#include "model/failure.h"

namespace zd {

// What a drive's host path names, looked at without opening anything: a directory, a disk image
// (a regular file, or "FILE@N" with FILE a regular file and N from 1 to 99: 1 to 4 the primary
// partitions, 5 on the logical drives), nothing (a drive
// with no disk in it), or something that can be neither (a FIFO, a device).
enum class DriveMedium { nothing, directory, image, other };
DriveMedium driveMediumOf(const std::string& hostPath);
// The image file and the partition of a drive's host path "IMAGE@N" (no partition when the
// path is itself a file or has no such ending): the one reading of that form.
std::pair<std::string, std::optional<int>> imageAndPartition(const std::string& hostPath);

class ImageDrive {
 public:
  // letter is the drive's, for the messages that name it.
  ImageDrive(char letter, const std::string& hostPath, bool readOnly, StepPlace where);
  fat::Volume& volume() { return *volume_; }
  // The image file's permission bits: a file copied out of it is no more readable than they.
  uint32_t mode() const { return device_->file().mode(); }

  // Before the first write into the image: its write lock, so that no other run of this
  // program writes it meanwhile. A lock another run holds is waited for a few seconds, then the
  // write fails with 70. Whatever was read of the image before the lock is read again.
  void claimForWriting(StepPlace where);
  // Just before the run's files are put in place: an image that another program holds open (an
  // emulator that mounted it) is not written, failure 70 naming the program. The image is
  // looked at once for all the files of one placing (from startPlacing on).
  void refuseIfHeld(StepPlace where);
  void startPlacing() { heldLookedAt_ = false; }

 private:
  char letter_;
  std::string image_;
  std::optional<int> partition_;
  std::unique_ptr<fat::FileDevice> device_;
  std::optional<fat::Volume> volume_;
  bool claimed_ = false;
  bool heldLookedAt_ = false;
};

// The warnings of the look at the start, one line each: an image that a writable drive names
// and other programs hold open (naming drive, image and each holder), or, once, that the host
// has no process table to look in.
std::vector<std::string> imagesHeldAtStart(const DriveMap& drives);

// Runs an operation of the image layer; its FatError becomes a Failure of the step.
template <class Operation>
decltype(auto) onImage(StepPlace where, Operation&& operation) {
  try {
    return std::forward<Operation>(operation)();
  } catch (const fat::FatError& error) {
    fail(error.code, where, error.detail);
  }
}

}  // namespace zd
