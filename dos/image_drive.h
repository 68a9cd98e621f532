#pragma once
// A drive that is a disk image: a floppy image, a partition-less image, or partition N of a
// hard-disk image written "IMAGE@N". The image is opened once for the run (for reading only when
// the drive is mounted read-only or the file has no write bits) and the FAT file system in it
// found. Failures are Failures with the program's codes: an image that is not there is a drive
// with no disk (71), an image that holds no sound file system a media error (72).

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "dos/block_device.h"
#include "dos/fat_volume.h"
#include "model/failure.h"

namespace zd {

// What a drive's host path names, looked at without opening anything: a directory, a disk image
// (a regular file, or "FILE@N" with FILE a regular file and N from 1 to 99: 1 to 4 the primary
// partitions, 5 on the logical drives), nothing (a drive
// with no disk in it), or something that can be neither (a FIFO, a device).
enum class DriveMedium { nothing, directory, image, other };
DriveMedium driveMediumOf(const std::string& hostPath);

class ImageDrive {
 public:
  ImageDrive(const std::string& hostPath, bool readOnly, StepPlace where);
  fat::Volume& volume() { return *volume_; }
  // The image file's permission bits: a file copied out of it is no more readable than they.
  mode_t mode() const { return mode_; }

 private:
  std::unique_ptr<fat::BlockDevice> device_;
  std::optional<fat::Volume> volume_;
  mode_t mode_ = 0;
};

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
