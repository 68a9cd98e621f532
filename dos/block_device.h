#pragma once
// The bytes of a disk image behind one interface, so that the file system reads and writes them
// the same way whether they sit in a host file, in memory or behind a test's fault plan.
//
// Every operation either completes or throws FatError: a read or write that reaches past the
// end of the image is a truncated image (72), a write to a device that is not writable is 70, a
// full host disk 61, any other host error 57. The size of a device never changes.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/fat_error.h"

namespace zd::fat {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  // Fills all of bytes from the given byte offset.
  virtual void read(uint64_t offset, std::span<uint8_t> bytes) = 0;
  // Stores all of bytes at the given byte offset; never grows the image.
  virtual void write(uint64_t offset, std::span<const uint8_t> bytes) = 0;
  // Returns once everything written so far is on the host's disk.
  virtual void sync() = 0;
  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
};

// Thrown by a device that was told to stop (a CountingDevice, or the FileDevice plan below): the
// test's stand-in for the machine dying at that point. It is not a FatError, so no layer
// mistakes it for a failure it can handle.
struct DeviceStopped {};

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

// An image held in memory, for crafted images and the fuzz target.
class MemoryDevice : public BlockDevice {
 public:
  explicit MemoryDevice(std::vector<uint8_t> bytes, bool writable = true)
      : bytes_(std::move(bytes)), writable_(writable) {}

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override {}
  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
};

// A test seam around another device: counts reads, writes and syncs, and can make the n-th write
// or sync (counted together from 1, from the last plan on) fail with a chosen code or stop. A
// write that fails or stops leaves the inner device untouched by it; earlier writes stay.
class CountingDevice : public BlockDevice {
 public:
  explicit CountingDevice(BlockDevice& inner) : inner_(inner) {}

  void failAt(long event, int failureCode);
  void stopAt(long event);
  void clearPlan();

  long reads() const { return reads_; }
  uint64_t bytesRead() const { return bytesRead_; }
  long writes() const { return writes_; }
  long syncs() const { return syncs_; }
  // Writes and syncs since the last plan (or since the start).
  long events() const { return events_; }

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override;
  uint64_t size() const override { return inner_.size(); }
  bool writable() const override { return inner_.writable(); }

 private:
  void event();

  BlockDevice& inner_;
  long reads_ = 0;
  uint64_t bytesRead_ = 0;
  long writes_ = 0;
  long syncs_ = 0;
  long events_ = 0;
  long planned_ = 0;
  int failureCode_ = 0;  // 0: stop at the planned event
};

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
