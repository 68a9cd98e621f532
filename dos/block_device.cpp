#include "dos/block_device.h"

#include <cerrno>
#include <cstring>

#include "dos/host_errors.h"

namespace zd::fat {

namespace {

void checkRange(uint64_t offset, size_t count, uint64_t size) {
  if (offset > size || count > size - offset) fail(code::mediaError);
}

}  // namespace

void FileDevice::read(uint64_t offset, std::span<uint8_t> bytes) {
  checkRange(offset, bytes.size(), size());
  int error = file_->readAt(offset, bytes);
  // The file shrank under us: what is missing is a truncated image.
  if (error == host::reachedEnd) fail(code::mediaError);
  if (error != 0) fail(failureCodeOf(error));
}

void FileDevice::write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!writable()) fail(code::permissionDenied);
  checkRange(offset, bytes.size(), size());
  int error = file_->writeAt(offset, bytes);
  if (error == host::reachedEnd) fail(code::diskFull);
  if (error != 0) fail(failureCodeOf(error));
}

void FileDevice::sync() {
  if (int error = file_->sync(); error != 0) fail(failureCodeOf(error));
}

std::unique_ptr<FileDevice> openImage(const std::string& path, bool readOnly) {
  host::OpenedImage opened = host::openImageFile(path, readOnly);
  // A host that keeps writers apart by sharing (Windows) cannot say who holds the image.
  if (opened.error == EBUSY)
    fail(code::permissionDenied,
         "the image is open in another program: quit it, or unmount the drive in it first, "
         "then run again");
  if (!opened.file) fail(failureCodeOf(opened.error));
  return std::make_unique<FileDevice>(std::move(opened.file));
}

}  // namespace zd::fat
