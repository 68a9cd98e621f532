#include "app/key_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "app/settings.h"
#include "console/frontend.h"
#include "dos/image_drive.h"
#include "model/shown_value.h"

namespace zd {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw WrongSetting{
      "zidoduva: ZIDODUVA_RECORD must name a regular file that can be written, "
      "not standard input or output: " +
      shownValue(path) + ": " + reason};
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The drive whose disk image is this file, or 0.
char imageDriveOf(const struct stat& file, const DriveMap& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& mapped = drives.drives[letter - 'A'];
    if (!mapped || mapped->empty() || driveMediumOf(*mapped) != DriveMedium::image) continue;
    const std::string image = imageAndPartition(*mapped).first;
    struct stat info {};
    if (::stat(image.c_str(), &info) == 0 && sameFile(info, file)) return letter;
  }
  return 0;
}

int openRecord(const std::string& path, const DriveMap& drives) {
  // Looked at before it is opened, so that a device is never opened at all.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) refuse(path, "a symbolic link");
    if (!S_ISREG(info.st_mode)) refuse(path, "not a regular file");
  } else if (errno != ENOENT) {
    refuse(path, std::strerror(errno));
  }
  // O_NONBLOCK: a FIFO put in its place meanwhile must not hold the run up.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
  if (fd < 0) refuse(path, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "not a regular file";
  } else {
    // The keys read would be overwritten by the keys recorded, the transcript or a drive's
    // file system by the keys.
    struct stat standard {};
    if (::fstat(0, &standard) == 0 && sameFile(standard, info))
      problem = "the same file as standard input";
    else if (::fstat(1, &standard) == 0 && sameFile(standard, info))
      problem = "the same file as standard output";
    else if (char drive = imageDriveOf(info, drives))
      problem = std::string("the disk image of drive ") + drive + ":";
  }
  if (!problem.empty()) {
    ::close(fd);
    refuse(path, problem);
  }
  return fd;
}

}  // namespace

KeyRecord::KeyRecord(const std::string& path, const DriveMap& drives)
    : path_(path), fd_(openRecord(path, drives)), buffer_(fd_), stream_(&buffer_) {
  struct stat info {};
  ::fstat(fd_, &info);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  stream_.exceptions(std::ios::badbit);  // what the buffer throws reaches the caller
}

KeyRecord::~KeyRecord() {
  ::close(fd_);
}

void KeyRecord::start() {
  if (::ftruncate(fd_, 0) != 0) refuse(path_, std::strerror(errno));
}

KeyRecord::Buffer::int_type KeyRecord::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

std::streamsize KeyRecord::Buffer::xsputn(const char* data, std::streamsize size) {
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw RecordUnwritable{written < 0 ? errno : ENOSPC};
    data += written;
    left -= static_cast<size_t>(written);
  }
  return size;
}

}  // namespace zd
