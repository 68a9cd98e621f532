#include "host/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/descriptor.h"

namespace zd::host {

PathKind kindOfPath(const std::string& path) {
  // A NUL would cut the name short and look at some other path.
  if (path.empty() || path.find('\0') != std::string::npos) return PathKind::missing;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::missing;
  if (S_ISDIR(status.st_mode)) return PathKind::directory;
  if (S_ISREG(status.st_mode)) return PathKind::regularFile;
  return PathKind::other;
}

ReadText readSmallFile(const std::string& path, size_t limit) {
  using Outcome = ReadText::Outcome;
  ReadText result;
  if (path.find('\0') != std::string::npos) return {Outcome::failed, ENOENT, {}};
  // Opened without blocking and checked before reading, so that a pipe or a device named by
  // mistake is refused at once instead of hanging the start.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return {Outcome::failed, errno, {}};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {Outcome::failed, errno, {}};
  if (S_ISDIR(status.st_mode)) return {Outcome::directory, 0, {}};
  if (!S_ISREG(status.st_mode)) return {Outcome::notRegular, 0, {}};
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Outcome::failed, errno, {}};
    if (n == 0) return result;
    result.bytes.append(buffer, static_cast<size_t>(n));
    if (result.bytes.size() > limit) return {Outcome::tooLarge, 0, {}};
  }
}

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

class PosixRecordFile final : public RecordFile {
 public:
  PosixRecordFile(Descriptor fd, FileIdentity identity) : fd_(std::move(fd)), identity_(identity) {}
  FileIdentity identity() const override { return identity_; }
  int empty() override { return ::ftruncate(fd_.get(), 0) == 0 ? 0 : errno; }
  int writeAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return errno;
      if (written == 0) return ENOSPC;
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
  }

 private:
  Descriptor fd_;
  FileIdentity identity_;
};

}  // namespace

std::optional<FileIdentity> identityOfPath(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

OpenedRecord openRecordFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return {nullptr, std::strerror(ENOENT)};
  // Looked at before it is opened, so that a device is never opened at all.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return {nullptr, "a symbolic link"};
    if (!S_ISREG(info.st_mode)) return {nullptr, "not a regular file"};
  } else if (errno != ENOENT) {
    return {nullptr, std::strerror(errno)};
  }
  // O_NONBLOCK: a FIFO put in its place meanwhile must not hold the run up.
  Descriptor fd(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) return {nullptr, errno == ELOOP ? "a symbolic link" : std::strerror(errno)};
  if (::fstat(fd.get(), &info) != 0) return {nullptr, std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {nullptr, "not a regular file"};
  return {std::make_unique<PosixRecordFile>(std::move(fd), identityOf(info)), {}};
}

}  // namespace zd::host
