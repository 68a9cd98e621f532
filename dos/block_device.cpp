#include "dos/block_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "dos/host_errors.h"

namespace zd::fat {

namespace {

void checkRange(uint64_t offset, size_t count, uint64_t size) {
  if (offset > size || count > size - offset) fail(code::mediaError);
}

bool planned = false;
struct {
  long stopAt = 0;  // 0: count only
  long counted = 0;
  bool stopped = false;
} plan;

// Whether a write or sync under the plan must not reach its file.
bool dropped() {
  if (plan.stopped) return true;
  ++plan.counted;
  if (plan.counted != plan.stopAt) return false;
  plan.stopped = true;
  throw DeviceStopped{};
}

}  // namespace

FileDevice::FileDevice(int fd, bool writable) : fd_(fd), writable_(writable), size_(0) {
  if (::fstat(fd_, &identity_) != 0) {
    int error = errno;
    ::close(fd_);
    fail(failureCodeOf(error));
  }
  size_ = static_cast<uint64_t>(identity_.st_size);
}

bool FileDevice::lockForWriting(std::chrono::milliseconds bound) {
  if (locked_) return true;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int result = -1;
#ifdef F_OFD_SETLK
    // A classic lock belongs to the process and dies with any close of the file; the
    // open-file-description lock belongs to this descriptor alone.
    result = ::fcntl(fd_, F_OFD_SETLK, &whole);
    if (result != 0 && errno == EINVAL) result = ::fcntl(fd_, F_SETLK, &whole);
#else
    result = ::fcntl(fd_, F_SETLK, &whole);
#endif
    if (result == 0) return locked_ = true;
    if (errno == EINTR) continue;
    // Held by another: the lock cannot say by whom, so wait a little for it to let go.
    if (errno == EAGAIN || errno == EACCES) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // A file system that keeps no locks (some network mounts): nothing to wait for, and no
    // run of this program could have taken one there either.
    return locked_ = true;
  }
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
      fail(failureCodeOf(errno));
    }
    // The file shrank under us: what is missing is a truncated image.
    if (got == 0) fail(code::mediaError);
    done += static_cast<size_t>(got);
  }
}

void FileDevice::write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!writable_) fail(code::permissionDenied);
  checkRange(offset, bytes.size(), size_);
  if (planned && dropped()) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(failureCodeOf(errno));
    }
    if (put == 0) fail(code::diskFull);
    done += static_cast<size_t>(put);
  }
}

void FileDevice::sync() {
  if (planned && dropped()) return;
  if (::fsync(fd_) != 0) fail(failureCodeOf(errno));
}

std::unique_ptr<FileDevice> openImage(const std::string& path, bool readOnly) {
  if (path.find('\0') != std::string::npos) fail(code::fileNotFound);
  // Looked at before it is opened, so that a FIFO or device is never opened at all; what the
  // image is once open comes from the descriptor alone.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail(failureCodeOf(errno));
  if (!S_ISREG(info.st_mode)) fail(code::fileNotFound);
  bool writable = !readOnly && (info.st_mode & 0222) != 0;
  constexpr int common = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | common);
  if (fd < 0 && writable && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | common);
  }
  if (fd < 0) fail(failureCodeOf(errno));
  // The entry may have been swapped for something else between the look and the open.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(code::fileNotFound);
  }
  // Permission bits alone decide, so that an image without write bits stays unwritten even when
  // the program runs as root.
  return std::make_unique<FileDevice>(fd, writable && (info.st_mode & 0222) != 0);
}

namespace testing {

void stopFileDevicesAt(long event) {
  plan = {};
  plan.stopAt = event;
  planned = true;
}

void countFileDeviceEvents() {
  stopFileDevicesAt(0);
}

void clearFileDevicePlan() {
  plan = {};
  planned = false;
}

long fileDeviceEvents() {
  return plan.counted;
}

bool fileDevicesStopped() {
  return plan.stopped;
}

}  // namespace testing
}  // namespace zd::fat
