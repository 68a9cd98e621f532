#include "host/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "host/posix/descriptor.h"
#include "host/posix/process_table.h"

namespace zd::host {

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

class PosixImageFile final : public ImageFile {
 public:
  PosixImageFile(Descriptor fd, bool writable, const struct stat& info)
      : fd_(std::move(fd)), writable_(writable), info_(info) {}

  int readAt(uint64_t offset, std::span<uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got = ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) return reachedEnd;
      done += static_cast<size_t>(got);
    }
    return 0;
  }

  int writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (put == 0) return reachedEnd;
      done += static_cast<size_t>(put);
    }
    return 0;
  }

  int sync() override { return ::fsync(fd_.get()) == 0 ? 0 : errno; }
  uint64_t size() const override { return static_cast<uint64_t>(info_.st_size); }
  bool writable() const override { return writable_; }
  uint32_t mode() const override { return static_cast<uint32_t>(info_.st_mode & 07777); }
  FileIdentity identity() const override { return identityOf(info_); }

  bool lockForWriting(std::chrono::milliseconds bound) override {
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
      result = ::fcntl(fd_.get(), F_OFD_SETLK, &whole);
      if (result != 0 && errno == EINVAL) result = ::fcntl(fd_.get(), F_SETLK, &whole);
#else
      result = ::fcntl(fd_.get(), F_SETLK, &whole);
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

  std::optional<ListedImage> listed() const override;

 private:
  Descriptor fd_;
  bool writable_;
  struct stat info_;
  bool locked_ = false;
};

class PosixImageFiles final : public ImageFiles {
 public:
  OpenedImage open(const std::string& path, bool readOnly) override {
    if (path.find('\0') != std::string::npos) return {nullptr, ENOENT};
    // Looked at before it is opened, so that a FIFO or device is never opened at all; what the
    // image is once open comes from the descriptor alone.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {nullptr, errno};
    if (!S_ISREG(info.st_mode)) return {nullptr, ENOENT};
    bool writable = !readOnly && (info.st_mode & 0222) != 0;
    constexpr int common = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor fd(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | common));
    if (!fd && writable && (errno == EROFS || errno == EACCES || errno == EPERM)) {
      writable = false;
      fd = Descriptor(::open(path.c_str(), O_RDONLY | common));
    }
    if (!fd) return {nullptr, errno};
    // The entry may have been swapped for something else between the look and the open.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {nullptr, ENOENT};
    writable = writable && (info.st_mode & 0222) != 0;
    return {std::make_unique<PosixImageFile>(std::move(fd), writable, info), 0};
  }
};

}  // namespace

std::optional<ListedImage> PosixImageFile::listed() const {
  return listedImageOf(fd_.get());
}

ImageFiles& hostImageFiles() {
  static PosixImageFiles files;
  return files;
}

}  // namespace zd::host
