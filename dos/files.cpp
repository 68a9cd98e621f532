#include "dos/files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/fat_error.h"
#include "dos/host_replacement.h"
#include "dos/image_drive.h"
#include "dos/image_replacement.h"
#include "host/errors.h"
#include "host/files.h"
#include "model/failure.h"
#include "model/interruption.h"
#include "model/numbers.h"

namespace zd {

namespace {

constexpr size_t bufferSize = 512;
constexpr int recordLength = 10000;

[[noreturn]] void failHost(int error, StepPlace where) {
  fail(host::failureCodeOf(error), where);
}

void checkChannel(int channel, StepPlace where) {
  if (channel < 1 || channel > 255) fail(code::badFileNumber, where);
}

// A regular file (or a link to one inside the drive) opened for reading; anything else is never
// opened, so that a probe of a FIFO or device cannot block.
host::Handle openRegular(const DriveMap& drives, std::string_view name, host::FileInfo& info,
                         StepPlace where) {
  HostName host = resolveForReading(drives, name, where);
  if (!host.exists) fail(code::fileNotFound, where);
  switch (host.leads) {
    case Leads::file:
      break;
    case Leads::directory:
      fail(code::pathAccess, where);
    case Leads::loop:
      fail(host::failureCodeOf(ELOOP), where);
    case Leads::nothing:
    case Leads::other:
      fail(code::fileNotFound, where);
  }
  host::Handle file = host::openBeneath(host.root, host.path, host::OpenFor::reading);
  if (!file) failHost(errno, where);
  // The entry may have been swapped between the look and the open.
  if (host::infoOfFile(file, info) != 0 || info.kind != host::FileKind::regular) {
    int error = errno;
    bool regularFailed = info.kind != host::FileKind::regular;
    file.close();
    if (regularFailed)
      fail(info.kind == host::FileKind::directory ? code::pathAccess : code::fileNotFound, where);
    failHost(error, where);
  }
  return file;
}

// The parts of a DOS name inside an image, as the image layer takes them.
std::vector<std::string> partsOf(const std::vector<std::string_view>& parts) {
  return {parts.begin(), parts.end()};
}

// A name inside an image that ends at a directory ("A:", "A:\DOS\") is no file: 75 once the
// directory is known to be there.
void refuseDirectoryName(ImageDrive& drive, const DosName& name, StepPlace where) {
  if (!name.last.empty() && name.last != "." && name.last != "..") return;
  std::vector<std::string> parts = partsOf(name.directories);
  parts.emplace_back(name.last);
  onImage(where, [&] { drive.volume().lookup(parts); });
  fail(code::pathAccess, where);
}

// A regular file of an image, refused as openRegular refuses anything else.
fat::Entry imageFile(ImageDrive& drive, const DosName& name, StepPlace where) {
  refuseDirectoryName(drive, name, where);
  std::vector<std::string> parts = partsOf(name.directories);
  parts.emplace_back(name.last);
  fat::Entry entry = onImage(where, [&] { return drive.volume().lookup(parts); });
  if (!entry.exists) fail(code::fileNotFound, where);
  if (entry.directory) fail(code::pathAccess, where);
  return entry;
}

// The drive letter a DOS name is on, upper case, or '\0' when it names none that can exist.
char driveLetterOf(const DriveMap& drives, std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return drives.currentDrive;
  const char c = name[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return '\0';
}

// The name as a user reads it on the host: the drive, and what it is there.
std::string placeOf(const DriveMap& drives, char drive) {
  const std::optional<std::string>& path = drives.drives[drive - 'A'];
  return std::string(1, drive) + ": (" + (path ? *path : std::string()) + ")";
}

// The free bytes of the host file system a drive's directory is on, or nothing when unknown.
std::optional<uint64_t> hostFreeBytes(const std::string& path) {
  int64_t free = host::freeBytes(path);
  if (free < 0) return std::nullopt;
  return static_cast<uint64_t>(free);
}

// Gives a failure the clause that the line on standard error ends with, from what this layer
// knows at the failure: the drive, the DOS name and the host path. A clause the image layer gave
// (another run holds the image, the image changed) is kept after them. needed is the size of the
// file being written, when known, for a full disk.
void explain(Failure& failure, const DriveMap& drives, std::string_view name,
             std::optional<uint64_t> needed = std::nullopt) {
  const std::string own = failure.detail;
  const char drive = driveLetterOf(drives, name);
  std::string said;
  if (drive == '\0') {
    said = std::string(name.substr(0, 2)) + " is no drive letter";
  } else if (failure.code == code::noSuchDrive) {
    said = std::string("no drive ") + drive + ": is mapped (--drive " + drive + "=PATH maps it)";
  } else if (failure.code == code::notReady && drives.drives[drive - 'A']) {
    const std::string& path = *drives.drives[drive - 'A'];
    if (path.empty())
      said = std::string(1, drive) + ": has no disk in it (its path is empty)";
    else if (driveMediumOf(path) == DriveMedium::nothing)
      said = std::string(1, drive) + ": is " + path + ", which does not exist";
    else
      said = std::string(1, drive) + ": is " + path + ", which cannot be used";
  } else {
    said = std::string(name) + " on " + placeOf(drives, drive);
    if (failure.code == code::diskFull && own.empty() && needed) {
      said += ": " + std::to_string(*needed) + " bytes needed";
      const std::string& path = drives.drives[drive - 'A'].value_or("");
      if (!isImageDrive(drives, drive))
        if (std::optional<uint64_t> free = hostFreeBytes(path))
          said += ", " + std::to_string(*free) + " free";
    }
  }
  if (!own.empty()) said += ": " + own;
  failure.detail = said;
}

// Runs one operation of a named file; its failure leaves with the clause explain gives it. Only
// the public operations run through it, so that a failure is explained once.
template <class Operation>
decltype(auto) explained(const DriveMap& drives, std::string_view name, Operation&& operation,
                         std::optional<uint64_t> needed = std::nullopt) {
  try {
    return std::forward<Operation>(operation)();
  } catch (Failure& failure) {
    explain(failure, drives, name, needed);
    throw;
  }
}

}  // namespace

struct Files::State {
  DriveMap drives;
  std::vector<host::FileIdentity> untouchable;
  // Drives that are disk images, each opened when first used and kept for the run: the
  // replacements inside them refer to it until the run's ending.
  std::array<std::unique_ptr<ImageDrive>, 26> images;

  // The image drive the name is on, or nullptr for a host directory.
  ImageDrive* imageOf(const DosName& name, StepPlace where) {
    const int index = name.drive - 'A';
    std::unique_ptr<ImageDrive>& image = images[index];
    if (!image && isImageDrive(drives, name.drive))
      image = std::make_unique<ImageDrive>(name.drive, *drives.drives[index],
                                           drives.readOnly[index], where);
    return image.get();
  }

  struct Channel {
    std::string name;                   // the DOS name it was opened with
    uint64_t written = 0;               // text output: the bytes given so far
    bool text = false;                  // text output; otherwise reading
    host::Handle reading;               // a file opened for reading
    std::unique_ptr<Replacement> file;  // text output
    std::string buffer;
    int brokenCode = 0;  // a write-out failed: the file can never be completed
  };
  std::map<int, Channel> channels;
  // Complete, waiting for the run's ending, in the order completed, each with the step that
  // closed it: a failure to put it in place is reported as that step's.
  struct Completed {
    std::unique_ptr<Replacement> file;
    StepPlace where;
  };
  std::vector<Completed> completed;
  bool placed = false;

  std::unique_ptr<Replacement> begin(std::string_view name, std::optional<uint32_t> sourceMode,
                                     StepPlace where) {
    throwIfSignalled();
    DosName split = splitDosName(drives, name, where);
    if (ImageDrive* image = imageOf(split, where)) {
      refuseDirectoryName(*image, split, where);
      return replaceImageEntry(*image, partsOf(split.directories), std::string(split.last),
                               std::string(name), where);
    }
    HostName target = resolveForWriting(drives, name, where);
    // A drive mounted read-only (a CD-ROM) is a write-protected disk.
    if (drives.readOnly[split.drive - 'A']) fail(code::permissionDenied, where);
    return replaceHostEntry(std::move(target), std::string(name), {sourceMode, untouchable}, where);
  }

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
    open.written += text.size() + (endLine ? 2 : 0);
    try {
      size_t done = 0;
      while (open.buffer.size() - done >= bufferSize) {
        open.file->write(std::string_view(open.buffer).substr(done, bufferSize), where);
        done += bufferSize;
      }
      open.buffer.erase(0, done);
    } catch (const Failure& failure) {
      open.brokenCode = failure.code;
      throw;
    }
  }

  // A failure of a channel's file names the file, whatever the operation.
  void appendExplained(int channel, std::string_view text, bool endLine, StepPlace where) {
    auto found = channels.find(channel);
    if (found == channels.end()) return append(channel, text, endLine, where);
    std::string name = found->second.name;
    explained(
        drives, name, [&] { append(channel, text, endLine, where); },
        found->second.written + text.size() + 2);
  }

  void closeExplained(int channel, StepPlace where) {
    auto found = channels.find(channel);
    if (found == channels.end()) return;
    std::string name = found->second.name;
    const uint64_t size = found->second.written;
    explained(
        drives, name, [&] { close(channel, where); }, size);
  }

  void close(int channel, StepPlace where) {
    auto found = channels.find(channel);
    if (found == channels.end()) return;
    Channel open = std::move(found->second);
    channels.erase(found);
    if (!open.text) {
      if (open.reading && open.reading.close() != 0) failHost(errno, where);
      return;
    }
    // A file that lost part of its text is never put in the target's place; leaving this
    // scope discards it.
    if (open.brokenCode != 0) fail(open.brokenCode, where);
    open.file->write(open.buffer, where);
    open.file->complete(where);
    completed.push_back({std::move(open.file), where});
  }
};

Files::Files(const DriveMap& drives) : state_(std::make_unique<State>()) {
  state_->drives = drives;
}

Files::~Files() {
  discardAll();
}

void Files::createTextFile(std::string_view name, int channel, StepPlace where) {
  checkChannel(channel, where);
  if (state_->channels.count(channel) != 0) fail(code::alreadyOpen, where);
  State::Channel open;
  open.name = name;
  open.text = true;
  open.file =
      explained(state_->drives, name, [&] { return state_->begin(name, std::nullopt, where); });
  open.buffer.reserve(bufferSize * 2);
  state_->channels.emplace(channel, std::move(open));
}

void Files::writeText(int channel, std::string_view text, bool endLine, StepPlace where) {
  state_->appendExplained(channel, text, endLine, where);
}

void Files::writeNumber(int channel, int16_t value, bool endLine, StepPlace where) {
  state_->appendExplained(channel, printForm(value), endLine, where);
}

void Files::writeNumber(int channel, float value, bool endLine, StepPlace where) {
  state_->appendExplained(channel, printForm(value), endLine, where);
}

void Files::openForReading(std::string_view name, int channel, StepPlace where) {
  checkChannel(channel, where);
  if (state_->channels.count(channel) != 0) fail(code::alreadyOpen, where);
  State::Channel open;
  open.name = name;
  explained(state_->drives, name, [&] {
    DosName split = splitDosName(state_->drives, name, where);
    if (ImageDrive* image = state_->imageOf(split, where)) {
      imageFile(*image, split, where);  // open for reading: nothing more is ever read of it
    } else {
      host::FileInfo info;
      open.reading = openRegular(state_->drives, name, info, where);
    }
  });
  state_->channels.emplace(channel, std::move(open));
}

void Files::closeFiles(std::initializer_list<int> channels, StepPlace where) {
  if (channels.size() == 0) {
    closeAllFiles(where);
    return;
  }
  for (int channel : channels) state_->closeExplained(channel, where);
}

void Files::closeAllFiles(StepPlace where) {
  while (!state_->channels.empty()) state_->closeExplained(state_->channels.begin()->first, where);
}

void Files::copyWholeFile(std::string_view source, std::string_view target, StepPlace where) {
  constexpr int sourceChannel = 1;
  constexpr int targetChannel = 2;
  if (state_->channels.count(sourceChannel) != 0) fail(code::alreadyOpen, where);
  // The copy goes through one record: a source too long for it is refused, an empty one too.
  auto checkLength = [&](uint64_t length) {
    if (length > 32767) fail(code::badArgument, where);
    if (length > recordLength) fail(code::fieldOverflow, where);
  };
  auto checkCopyable = [&](uint64_t length) {
    if (length == 0) fail(code::badArgument, where);
    if (state_->channels.count(targetChannel) != 0) fail(code::alreadyOpen, where);
  };
  std::string copied;
  uint32_t sourceMode = 0;
  explained(state_->drives, source, [&] {
    DosName split = splitDosName(state_->drives, source, where);
    if (ImageDrive* image = state_->imageOf(split, where)) {
      fat::Entry entry = imageFile(*image, split, where);
      checkLength(entry.size);
      checkCopyable(entry.size);
      std::vector<uint8_t> bytes = onImage(where, [&] { return image->volume().readFile(entry); });
      copied.assign(bytes.begin(), bytes.end());
      sourceMode = static_cast<uint32_t>(image->mode()) & 07777;
    } else {
      host::FileInfo info;
      host::Handle file = openRegular(state_->drives, source, info, where);
      // The source is released whatever happens; the copy holds it only for its own length.
      std::vector<char> record(recordLength, 0);
      try {
        checkLength(info.size);
        size_t got = 0;
        while (got < record.size()) {
          throwIfSignalled();
          std::ptrdiff_t n = host::readSome(file, record.data() + got, record.size() - got);
          if (n < 0) {
            if (errno == EINTR) continue;
            failHost(errno, where);
          }
          if (n == 0) break;  // the rest of the record reads as zeros
          got += static_cast<size_t>(n);
        }
        checkCopyable(info.size);
      } catch (...) {
        file.close();
        throw;
      }
      if (file.close() != 0) failHost(errno, where);
      copied.assign(record.data(), static_cast<size_t>(info.size));
      sourceMode = info.mode;
    }
  });

  explained(
      state_->drives, target,
      [&] {
        std::unique_ptr<Replacement> file = state_->begin(target, sourceMode, where);
        file->write(copied, where);
        file->complete(where);
        state_->completed.push_back({std::move(file), where});
      },
      copied.size());
}

void Files::abandonAll() noexcept {
  for (auto& [number, open] : state_->channels)
    if (!open.text && open.reading) open.reading.close();
  state_->channels.clear();  // each unfinished replacement discarded with its channel
}

void Files::discardAll() noexcept {
  abandonAll();
  state_->completed.clear();
}

void Files::commitAll() {
  std::vector<State::Completed> files = std::move(state_->completed);
  state_->completed.clear();
  size_t placed = 0;
  std::vector<std::string> notBack;
  // Every old file back, the newest first, so that a target written twice ends as it was.
  auto revertPlaced = [&] {
    while (placed > 0) {
      Replacement& file = *files[--placed].file;
      if (!file.revert()) notBack.push_back(file.name());
    }
  };
  // The failure of the file that could not be put in place, once every old file is back: the
  // failure of the step that closed it, saying whether every file is as it was.
  auto placingFailure = [&](const PlacingFailed& failed) {
    const StepPlace where = files[placed].where;
    const std::string name = failed.name;
    revertPlaced();
    if (!failed.restored) notBack.insert(notBack.begin(), name);
    Failure failure{
        failed.code != 0 ? failed.code : host::failureCodeOf(failed.error), where,
        failed.detail.empty() ? std::string(std::strerror(failed.error)) : failed.detail};
    explain(failure, state_->drives, name);
    failure.detail += "; it could not be put in place";
    if (notBack.empty()) {
      failure.detail += ", and every file is as it was before the run";
    } else {
      failure.detail += ", and the old ";
      for (size_t i = 0; i < notBack.size(); ++i)
        failure.detail += (i == 0 ? "" : ", ") + notBack[i];
      failure.detail += " could not be brought back either";
    }
    return failure;
  };
  // Refused before anything is switched, so that a refusal leaves every file as it was.
  for (const std::unique_ptr<ImageDrive>& image : state_->images)
    if (image) image->startPlacing();
  for (const State::Completed& file : files) {
    try {
      file.file->checkPlaceable();
    } catch (Failure& refused) {
      // The drive's clause already names the drive and its image.
      refused.where = file.where;
      refused.detail = file.file->name() + ": " + refused.detail +
                       "; nothing was put in place, and every file is as it was before the run";
      throw;
    }
  }
  try {
    for (; placed < files.size(); ++placed) {
      throwIfSignalled();
      try {
        files[placed].file->commit();
      } catch (const fat::FatError& error) {
        // A check of the drive's own before the switch (the image in use, changed meanwhile).
        throw PlacingFailed{files[placed].file->name(), EIO, true, error.code, error.detail};
      } catch (const Failure& failure) {
        throw PlacingFailed{files[placed].file->name(), EIO, true, failure.code, failure.detail};
      }
    }
    throwIfSignalled();  // the last one is in place, but the old ones can still come back
  } catch (const PlacingFailed& failed) {
    throw placingFailure(failed);
  } catch (...) {
    revertPlaced();
    throw;
  }
  for (const State::Completed& file : files) file.file->settle();
  if (!files.empty()) state_->placed = true;
}

std::string Files::drivePlace(char drive) const {
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  if (drive < 'A' || drive > 'Z' || !state_->drives.drives[drive - 'A'])
    return std::string(1, drive) + ":";
  return placeOf(state_->drives, drive);
}

bool Files::placed() const {
  return state_->placed;
}

void Files::neverReplace(host::FileIdentity file) {
  state_->untouchable.push_back(file);
}

}  // namespace zd
