#include "dos/block_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zd::fat {

namespace {

int codeOfHostError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF:  // a descriptor opened for reading only
      return code::permissionDenied;
    case ENOSPC:
    case EDQUOT:
      return code::diskFull;
    default:
      return code::deviceIo;
  }
}

void checkRange(uint64_t offset, size_t count, uint64_t size) {
  if (offset > size || count > size - offset) fail(code::mediaError);
}

}  // namespace

FileDevice::FileDevice(int fd, bool writable) : fd_(fd), writable_(writable), size_(0) {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    int error = errno;
    ::close(fd_);
    fail(codeOfHostError(error));
  }
  size_ = static_cast<uint64_t>(info.st_size);
}

FileDevice::~FileDevice() {
  ::close(fd_);
}

void FileDevice::read(uint64_t offset, std::span<uint8_t> bytes) {
  checkRange(offset, bytes.size(), size_);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(codeOfHostError(errno));
    }
    // The file shrank under us: what is missing is a truncated image.
    if (got == 0) fail(code::mediaError);
    done += static_cast<size_t>(got);
  }
}

void FileDevice::write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!writable_) fail(code::permissionDenied);
  checkRange(offset, bytes.size(), size_);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(codeOfHostError(errno));
    }
    if (put == 0) fail(code::diskFull);
    done += static_cast<size_t>(put);
  }
}

void FileDevice::sync() {
  if (::fsync(fd_) != 0) fail(codeOfHostError(errno));
}

std::unique_ptr<BlockDevice> openImage(const std::string& path, bool readOnly) {
  if (path.find('\0') != std::string::npos) fail(code::fileNotFound);
  // Looked at before it is opened, so that a FIFO or device is never opened at all.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ELOOP) fail(code::fileNotFound);
    if (errno == ENOTDIR) fail(code::pathNotFound);
    fail(codeOfHostError(errno));
  }
  if (!S_ISREG(info.st_mode)) fail(code::fileNotFound);
  // Permission bits alone decide, so that an image without write bits stays unwritten even when
  // the program runs as root.
  bool writable = !readOnly && (info.st_mode & 0222) != 0;
  constexpr int common = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | common);
  if (fd < 0 && writable && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | common);
  }
  if (fd < 0) {
    if (errno == ENOENT) fail(code::fileNotFound);
    fail(codeOfHostError(errno));
  }
  // The entry may have been swapped for something else between the look and the open.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(code::fileNotFound);
  }
  return std::make_unique<FileDevice>(fd, writable);
}

void MemoryDevice::read(uint64_t offset, std::span<uint8_t> bytes) {
  checkRange(offset, bytes.size(), bytes_.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), bytes_.data() + offset, bytes.size());
}

void MemoryDevice::write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!writable_) fail(code::permissionDenied);
  checkRange(offset, bytes.size(), bytes_.size());
  if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
}

void CountingDevice::failAt(long event, int failureCode) {
  events_ = 0;
  planned_ = event;
  failureCode_ = failureCode;
}

void CountingDevice::stopAt(long event) {
  failAt(event, 0);
}

void CountingDevice::clearPlan() {
  failAt(0, 0);
}

void CountingDevice::event() {
  ++events_;
  if (planned_ <= 0 || events_ != planned_) return;
  if (failureCode_ == 0) throw DeviceStopped{};
  fail(failureCode_);
}

void CountingDevice::read(uint64_t offset, std::span<uint8_t> bytes) {
  ++reads_;
  bytesRead_ += bytes.size();
  inner_.read(offset, bytes);
}

void CountingDevice::write(uint64_t offset, std::span<const uint8_t> bytes) {
  ++writes_;
  event();
  inner_.write(offset, bytes);
}

void CountingDevice::sync() {
  ++syncs_;
  event();
  inner_.sync();
}

}  // namespace zd::fat
