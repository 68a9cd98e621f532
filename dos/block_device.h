#pragma once
// The bytes of a disk image behind one interface, so that the file system reads and writes them
// the same way whether they sit in a host file, in memory or behind a test's fault plan.
//
// Every operation either completes or throws FatError: a read or write that reaches past the
// end of the image is a truncated image (72), a write to a device that is not writable is 70, a
// full host disk 61, any other host error 57. The size of a device never changes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/fat_error.h"
#include "host/image_file.h"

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

// Thrown by a device that was told to stop (a CountingDevice, or a test's image files): the
// test's stand-in for the machine dying at that point. It is not a FatError, so no layer
// mistakes it for a failure it can handle.
struct DeviceStopped {};

// An image in a host file. It is the only handle of that image the program opens, so that the
// write lock taken on it lasts as long as the device. Host errors read as the one host error
// table has them (host_errors.h).
class FileDevice : public BlockDevice {
 public:
  explicit FileDevice(std::unique_ptr<host::ImageFile> file) : file_(std::move(file)) {}

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override;
  uint64_t size() const override { return file_->size(); }
  bool writable() const override { return file_->writable(); }

  host::ImageFile& file() { return *file_; }
  const host::ImageFile& file() const { return *file_; }
  // See host::ImageFile::lockForWriting.
  bool lockForWriting(std::chrono::milliseconds bound) { return file_->lockForWriting(bound); }

 private:
  std::unique_ptr<host::ImageFile> file_;
};

// Opens the image file at path (see host::openImageFile): for reading only when readOnly or
// the file has no write bits, so that every write fails with 70. Only a regular file (or a link
// to one) is an image: anything else, like a missing path, is 53.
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

}  // namespace zd::fat
