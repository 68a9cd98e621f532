#pragma once
// Images in host files: the device the program opens for a run's image, and the stop plan that
// tests of whole runs put on every such device.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fat/block_device.h"

namespace zd::fat {

// An image in a host file. The device owns the descriptor and closes it; it is the only
// descriptor of that image the program opens, so that a classic write lock taken on it lasts as
// long as the device.
class FileDevice : public BlockDevice {
 public:
  // Takes over fd, which must be open on a regular file (for writing too when writable).
  FileDevice(int fd, bool writable);
  ~FileDevice() override;
  FileDevice(const FileDevice&) = delete;
  FileDevice& operator=(const FileDevice&) = delete;

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override;
  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }

  // The open file as fstat saw it when the device was made: mode, device and inode.
  const struct stat& identity() const { return identity_; }
  int descriptor() const { return fd_; }

  // A write lock on the whole file, held until the device is closed: an open-file-description
  // lock where the host has one, a classic one otherwise. Waits up to bound for another holder
  // to let go; false when it has not. A file system that keeps no locks counts as locked.
  bool lockForWriting(std::chrono::milliseconds bound);

 private:
  int fd_;
  bool writable_;
  uint64_t size_;
  struct stat identity_ {};
  bool locked_ = false;
};

// Opens the image file at path: for reading and writing when the file has a write permission bit
// and neither readOnly nor the host refuses it, otherwise for reading only (so that every write
// fails with 70). Only a regular file (or a link to one) is an image: anything else, like a
// missing path, is 53, and a FIFO or device is never opened in a way that could block. Other
// host errors read as the one host error table has them (host_errors.h).
std::unique_ptr<FileDevice> openImage(const std::string& path, bool readOnly);

namespace testing {

// The stop plan of every FileDevice, for tests of whole runs: from the plan on, the n-th write or
// sync (counted together from 1, over all FileDevices) throws DeviceStopped without reaching its
// file, and every write and sync after it is dropped, so that each image keeps exactly what was
// written before that point, as after a crash. Writes refused before they reach the file (a
// read-only device, a range past the end) are not counted. When no plan is set the seam costs
// one check of a global flag per write and sync.
void stopFileDevicesAt(long event);
// Counts writes and syncs without stopping any.
void countFileDeviceEvents();
void clearFileDevicePlan();
// The writes and syncs counted under the current plan, the one that stopped included.
long fileDeviceEvents();
bool fileDevicesStopped();

}  // namespace testing
}  // namespace zd::fat
