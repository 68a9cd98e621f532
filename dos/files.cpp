#include "dos/files.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/host_files.h"
#include "model/failure.h"
#include "model/numbers.h"

namespace zd {

namespace {

constexpr size_t bufferSize = 512;
constexpr int recordLength = 10000;

[[noreturn]] void failHost(int error, StepPlace where) {
  fail(failureCodeOf(error), where);
}

// A file being written: a temporary entry beside the target, renamed onto it when complete.
struct Replacement {
  int fd = -1;
  std::string temporary;
  std::string target;
};

// Closes the descriptor and removes the temporary; the target stays as it was.
void discard(Replacement& file) noexcept {
  int error = errno;
  if (file.fd >= 0) host::closeFile(file.fd);
  if (!file.temporary.empty()) host::removeEntry(file.temporary);
  file = {};
  errno = error;
}

void checkChannel(int channel, StepPlace where) {
  if (channel < 1 || channel > 255) fail(code::badFileNumber, where);
}

// Everything that can be refused is refused here, before anything is written: a missing or
// empty drive, a missing directory, a directory or read-only file in the way, a directory that
// takes no new entry.
Replacement beginReplacement(const DriveMap& drives, std::string_view name, StepPlace where) {
  HostName host = resolveName(drives, name, where);
  Replacement file;
  file.target = host.path();
  mode_t mode = 0666;
  bool keepMode = false;
  if (host.exists) {
    struct stat info {};
    if (host::statPath(file.target, info) == 0) {
      if (S_ISDIR(info.st_mode)) fail(code::pathAccess, where);
      // Permission bits alone decide, so the program refuses it even when run by root.
      if ((info.st_mode & 0222) == 0) fail(code::permissionDenied, where);
      mode = info.st_mode & 07777;
      keepMode = true;
    } else if (errno != ENOENT) {  // a dangling link is replaced like a missing file
      failHost(errno, where);
    }
  }
  static unsigned serial = 0;
  for (int attempt = 0;; ++attempt) {
    file.temporary = host.directory + "/." + host.entry + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(++serial) + ".tmp";
    file.fd = host::createExclusive(file.temporary, keepMode ? (mode & 0700) | 0600 : mode);
    if (file.fd >= 0) break;
    if (errno != EEXIST || attempt == 100) {
      file.temporary.clear();
      failHost(errno, where);
    }
  }
  if (keepMode && host::setMode(file.fd, mode) != 0) {
    discard(file);
    failHost(errno, where);
  }
  return file;
}

// Writes all bytes; a short write is a full disk.
void writeAll(int fd, const char* data, size_t size, StepPlace where) {
  while (size > 0) {
    ssize_t written = host::writeSome(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failHost(errno, where);
    }
    if (written == 0) fail(code::diskFull, where);
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// Completes the file: flushed to the disk, then renamed onto the target. On failure the
// temporary is removed and the target stays as it was.
void finishReplacement(Replacement& file, StepPlace where) {
  if (host::syncFile(file.fd) != 0) {
    discard(file);
    failHost(errno, where);
  }
  int fd = file.fd;
  file.fd = -1;
  if (host::closeFile(fd) != 0) {
    discard(file);
    failHost(errno, where);
  }
  if (host::renameEntry(file.temporary, file.target) != 0) {
    discard(file);
    failHost(errno, where);
  }
  file = {};
}

// A regular file (or a link to one) opened for reading; anything else is never opened, so that
// a probe of a FIFO or device cannot block.
int openRegular(const DriveMap& drives, std::string_view name, StepPlace where) {
  HostName host = resolveName(drives, name, where);
  if (!host.exists) fail(code::fileNotFound, where);
  struct stat info {};
  if (host::statPath(host.path(), info) != 0) failHost(errno, where);
  if (S_ISDIR(info.st_mode)) fail(code::pathAccess, where);
  if (!S_ISREG(info.st_mode)) fail(code::fileNotFound, where);
  int fd = host::openForReading(host.path());
  if (fd < 0) failHost(errno, where);
  // The entry may have been swapped between the look and the open.
  if (host::statFile(fd, info) != 0 || !S_ISREG(info.st_mode)) {
    int error = errno;
    bool regularFailed = !S_ISREG(info.st_mode);
    host::closeFile(fd);
    if (regularFailed) fail(S_ISDIR(info.st_mode) ? code::pathAccess : code::fileNotFound, where);
    failHost(error, where);
  }
  return fd;
}

}  // namespace

struct Files::State {
  DriveMap drives;

  struct Channel {
    bool text = false;  // text output; otherwise reading
    int fd = -1;        // reading
    Replacement file;   // text output
    std::string buffer;
    int brokenCode = 0;  // a write-out failed: the file can never be completed
  };
  std::map<int, Channel> channels;

  Channel& textChannel(int channel, StepPlace where) {
    checkChannel(channel, where);
    auto found = channels.find(channel);
    if (found == channels.end()) fail(code::badFileNumber, where);
    if (!found->second.text) fail(code::badFileMode, where);
    return found->second;
  }

  void append(int channel, std::string_view text, bool endLine, StepPlace where) {
    Channel& open = textChannel(channel, where);
    if (open.brokenCode != 0) fail(open.brokenCode, where);
    open.buffer.append(text);
    if (endLine) open.buffer.append("\r\n");
    try {
      size_t done = 0;
      while (open.buffer.size() - done >= bufferSize) {
        writeAll(open.file.fd, open.buffer.data() + done, bufferSize, where);
        done += bufferSize;
      }
      open.buffer.erase(0, done);
    } catch (const Failure& failure) {
      open.brokenCode = failure.code;
      throw;
    }
  }

  void close(int channel, StepPlace where) {
    auto found = channels.find(channel);
    if (found == channels.end()) return;
    Channel open = std::move(found->second);
    channels.erase(found);
    if (!open.text) {
      if (host::closeFile(open.fd) != 0) failHost(errno, where);
      return;
    }
    // A file that lost part of its text is never put in the target's place.
    if (open.brokenCode != 0) {
      discard(open.file);
      fail(open.brokenCode, where);
    }
    try {
      writeAll(open.file.fd, open.buffer.data(), open.buffer.size(), where);
    } catch (const Failure&) {
      discard(open.file);
      throw;
    }
    finishReplacement(open.file, where);
  }
};

Files::Files(const DriveMap& drives) : state_(std::make_unique<State>()) {
  state_->drives = drives;
}

Files::~Files() {
  abandonAll();
}

void Files::createTextFile(std::string_view name, int channel, StepPlace where) {
  checkChannel(channel, where);
  if (state_->channels.count(channel) != 0) fail(code::alreadyOpen, where);
  State::Channel open;
  open.text = true;
  open.file = beginReplacement(state_->drives, name, where);
  open.buffer.reserve(bufferSize * 2);
  state_->channels.emplace(channel, std::move(open));
}

void Files::writeText(int channel, std::string_view text, bool endLine, StepPlace where) {
  state_->append(channel, text, endLine, where);
}

void Files::writeNumber(int channel, int16_t value, bool endLine, StepPlace where) {
  state_->append(channel, printForm(value), endLine, where);
}

void Files::writeNumber(int channel, float value, bool endLine, StepPlace where) {
  state_->append(channel, printForm(value), endLine, where);
}

void Files::openForReading(std::string_view name, int channel, StepPlace where) {
  checkChannel(channel, where);
  if (state_->channels.count(channel) != 0) fail(code::alreadyOpen, where);
  State::Channel open;
  open.fd = openRegular(state_->drives, name, where);
  state_->channels.emplace(channel, std::move(open));
}

void Files::closeFiles(std::initializer_list<int> channels, StepPlace where) {
  if (channels.size() == 0) {
    closeAllFiles(where);
    return;
  }
  for (int channel : channels) state_->close(channel, where);
}

void Files::closeAllFiles(StepPlace where) {
  while (!state_->channels.empty()) state_->close(state_->channels.begin()->first, where);
}

void Files::copyWholeFile(std::string_view source, std::string_view target, StepPlace where) {
  constexpr int sourceChannel = 1;
  constexpr int targetChannel = 2;
  if (state_->channels.count(sourceChannel) != 0) fail(code::alreadyOpen, where);
  int fd = openRegular(state_->drives, source, where);
  // The source is released whatever happens; the copy holds it only for its own length.
  std::vector<char> record(recordLength, 0);
  off_t length = 0;
  try {
    struct stat info {};
    if (host::statFile(fd, info) != 0) failHost(errno, where);
    length = info.st_size;
    if (length > 32767) fail(code::badArgument, where);
    if (length > recordLength) fail(code::fieldOverflow, where);
    size_t got = 0;
    while (got < record.size()) {
      ssize_t n = host::readSome(fd, record.data() + got, record.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        failHost(errno, where);
      }
      if (n == 0) break;  // the rest of the record reads as zeros
      got += static_cast<size_t>(n);
    }
    if (length == 0) fail(code::badArgument, where);
    if (state_->channels.count(targetChannel) != 0) fail(code::alreadyOpen, where);
  } catch (const Failure&) {
    host::closeFile(fd);
    throw;
  }
  if (host::closeFile(fd) != 0) failHost(errno, where);

  Replacement file = beginReplacement(state_->drives, target, where);
  try {
    writeAll(file.fd, record.data(), static_cast<size_t>(length), where);
  } catch (const Failure&) {
    discard(file);
    throw;
  }
  finishReplacement(file, where);
}

void Files::abandonAll() noexcept {
  for (auto& [number, open] : state_->channels) {
    if (open.text) {
      discard(open.file);
    } else if (open.fd >= 0) {
      host::closeFile(open.fd);
    }
  }
  state_->channels.clear();
}

}  // namespace zd
