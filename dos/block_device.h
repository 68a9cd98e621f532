#pragma once
// The bytes of a disk image behind one interface, so that the file system reads and writes them
// the same way whether they sit in a host file, in memory or behind a test's fault plan.
//
// Every operation either completes or throws FatError: a read or write that reaches past the
// end of the image is a truncated image (72), a write to a device that is not writable is 70, a
// full host disk 61, any other host error 57. The size of a device never changes.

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

// An image in a host file. The device owns the descriptor and closes it.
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

 private:
  int fd_;
  bool writable_;
  uint64_t size_;
};

// Opens the image file at path: for reading and writing when the file has a write permission bit
// and neither readOnly nor the host refuses it, otherwise for reading only (so that every write
// fails with 70). Only a regular file (or a link to one) is an image: anything else, like a
// missing path, is 53, and a FIFO or device is never opened in a way that could block. A path
// through a file or a missing directory is 76, permission denied 70, other host errors 57.
std::unique_ptr<BlockDevice> openImage(const std::string& path, bool readOnly);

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

// Thrown by a CountingDevice that was told to stop: the test's stand-in for the machine dying
// at that point. It is not a FatError, so no layer mistakes it for a failure it can handle.
struct DeviceStopped {};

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

}  // namespace zd::fat
