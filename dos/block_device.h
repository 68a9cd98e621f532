#pragma once
// Images in host files: the device the program opens for a run's image, over the host's image
// file (host/image_file.h), for the file system code's BlockDevice.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "fat/block_device.h"
#include "host/image_file.h"

namespace zd::fat {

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

}  // namespace zd::fat
