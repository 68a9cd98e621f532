#pragma once
// A disk image's host file, opened once for the run: reads and writes at 64-bit offsets, sync,
// the whole-file write lock that keeps other runs of this program out, and what the file is
// (size, mode bits, identity) as the open handle says, never the path again. Errors are host
// errno numbers (host/errors.h maps them to failure codes); the file's size never changes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/file_identity.h"

namespace zd::host {

// A read that met the end of the file (it shrank under the run), or a write that moved nothing.
inline constexpr int reachedEnd = -1;

// The image as the host's process table shows the files a process holds open.
struct ListedImage {
  std::string listedPath;  // the text the table gives for it
  FileIdentity identity;
};

class ImageFile {
 public:
  virtual ~ImageFile() = default;
  // Each returns 0 when all of bytes moved, else reachedEnd or the errno.
  virtual int readAt(uint64_t offset, std::span<uint8_t> bytes) = 0;
  virtual int writeAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
  // 0 once everything written so far is on the host's disk, else the errno.
  virtual int sync() = 0;
  virtual uint64_t size() const = 0;
  // Opened for writing too.
  virtual bool writable() const = 0;
  // The file's permission bits (0777 and the like), as when it was opened.
  virtual uint32_t mode() const = 0;
  virtual FileIdentity identity() const = 0;
  // A write lock on the whole file, held until it is closed: an open-file-description lock
  // where the host has one, a classic one otherwise. Waits up to bound for another holder to
  // let go; false when it has not. A file system that keeps no locks counts as locked.
  virtual bool lockForWriting(std::chrono::milliseconds bound) = 0;
  // nullopt where the host has no process table that could show it.
  virtual std::optional<ListedImage> listed() const = 0;
};

// An opened image, or why not: error is an errno, ENOENT too for a path that is no regular file
// (nor a link to one). A FIFO or a device is never opened at all.
struct OpenedImage {
  std::unique_ptr<ImageFile> file;
  int error = 0;
};

// Opens for reading and writing when the file has a write permission bit and neither readOnly
// nor the host refuses it, otherwise for reading only. The permission bits alone decide, so that
// an image without write bits stays unwritten even for root.
OpenedImage openImageFile(const std::string& path, bool readOnly);

// What opens image files for the process; a test sets a decorator of its own for a while.
class ImageFiles {
 public:
  virtual ~ImageFiles() = default;
  virtual OpenedImage open(const std::string& path, bool readOnly) = 0;
};
// The host's own, which openImageFile uses unless a test set another.
ImageFiles& hostImageFiles();
// nullptr restores the host's own.
void useImageFiles(ImageFiles* files);

}  // namespace zd::host
