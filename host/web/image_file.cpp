#include "host/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/web/page_images.h"

namespace zd::host {

namespace {

// The page's images live in the in-memory file system, which takes the bytes the page read from
// the user's file as its own: reading and writing it here is reading and writing the page's
// copy, the only one. One tab runs one dialogue, and no other process can see the page's memory,
// so there is no lock to take and no process table to show the image in.
class PageImageFile final : public ImageFile {
 public:
  PageImageFile(int fd, bool writable, const struct stat& info)
      : fd_(fd), writable_(writable), info_(info) {}
  PageImageFile(const PageImageFile&) = delete;
  PageImageFile& operator=(const PageImageFile&) = delete;
  ~PageImageFile() override { ::close(fd_); }

  int readAt(uint64_t offset, std::span<uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t got =
          ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (got < 0) return errno;
      if (got == 0) return reachedEnd;
      done += static_cast<size_t>(got);
    }
    return 0;
  }

  int writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    // Beyond the end the in-memory file would grow, and the image's size never changes.
    if (offset > size() || bytes.size() > size() - offset) return reachedEnd;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) return errno;
      if (put == 0) return reachedEnd;
      done += static_cast<size_t>(put);
    }
    return 0;
  }

  // The page's memory is where the image is kept: written is kept.
  int sync() override { return 0; }
  uint64_t size() const override { return static_cast<uint64_t>(info_.st_size); }
  bool writable() const override { return writable_; }
  uint32_t mode() const override { return static_cast<uint32_t>(info_.st_mode & 07777); }
  FileIdentity identity() const override {
    return {static_cast<uint64_t>(info_.st_dev), static_cast<uint64_t>(info_.st_ino)};
  }
  bool lockForWriting(std::chrono::milliseconds) override { return true; }
  std::optional<ListedImage> listed() const override { return std::nullopt; }

 private:
  int fd_;
  bool writable_;
  struct stat info_;
};

class PageImageFiles final : public ImageFiles {
 public:
  OpenedImage open(const std::string& path, bool readOnly) override {
    if (!web::namesPageImage(path)) return {nullptr, ENOENT};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {nullptr, errno};
    if (!S_ISREG(info.st_mode)) return {nullptr, ENOENT};
    bool writable = !readOnly && (info.st_mode & 0222) != 0;
    int fd = ::open(path.c_str(), writable ? O_RDWR : O_RDONLY);
    if (fd < 0) return {nullptr, errno};
    return {std::make_unique<PageImageFile>(fd, writable, info), 0};
  }
};

}  // namespace

ImageFiles& hostImageFiles() {
  static PageImageFiles files;
  return files;
}

}  // namespace zd::host
