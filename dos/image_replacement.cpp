#include "dos/image_replacement.h"

#include <cerrno>
#include <optional>
#include <span>
#include <utility>

#include "host/process.h"
#include "model/interruption.h"

namespace zd {

namespace {

// The moment of the write as DOS keeps it, in local time.
uint32_t dosNow() {
  host::LocalTime local = host::localTimeNow();
  return fat::dosDateTime(local.year, local.month, local.day, local.hour, local.minute,
                          local.second);
}

// What the message of a file that could not be put in place says, as the host would say it.
int errorOf(int failureCode) {
  switch (failureCode) {
    case code::diskFull:
    case code::tooManyFiles:
      return ENOSPC;
    case code::permissionDenied:
      return EROFS;
    default:
      return EIO;
  }
}

class ImageReplacement final : public Replacement {
 public:
  ImageReplacement(ImageDrive& drive, std::vector<std::string> directory, std::string entry,
                   std::string dosName)
      : drive_(drive),
        directory_(std::move(directory)),
        entry_(std::move(entry)),
        name_(std::move(dosName)) {}

  ~ImageReplacement() override {
    if (staged_ && !committed_) {
      try {
        drive_.volume().switchBack(*staged_);
      } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor must not throw
        // The new clusters stay claimed: lost clusters, which a check of the disk reclaims.
        // Whatever went wrong (the host, memory, a test's stop) must not end the process here.
      }
    }
  }

  void write(std::string_view bytes, StepPlace) override {
    content_.append(bytes);
    throwIfSignalled();
  }

  void complete(StepPlace where) override {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(content_.data()), content_.size());
    staged_ = onImage(
        where, [&] { return drive_.volume().stageFile(directory_, entry_, bytes, dosNow()); });
    completedAt_ = where;
    throwIfSignalled();
  }

  void checkPlaceable() override { drive_.refuseIfHeld(completedAt_); }

  void commit() override {
    try {
      drive_.volume().switchEntry(*staged_);
      committed_ = true;
    } catch (const fat::FatError& error) {
      throw PlacingFailed{name_, errorOf(error.code), true, error.code, error.detail};
    }
  }

  bool revert() noexcept override {
    try {
      drive_.volume().switchBack(*staged_);
      return true;
    } catch (...) {
      return false;
    }
  }

  void settle() noexcept override {
    try {
      drive_.volume().releaseOld(*staged_);
    } catch (...) {  // NOLINT(bugprone-empty-catch): settling must not fail a committed file
      // The old chain stays claimed: lost clusters, never a damaged file.
    }
  }

  const std::string& name() const override { return name_; }

 private:
  ImageDrive& drive_;
  std::vector<std::string> directory_;
  std::string entry_;
  std::string name_;
  std::string content_;
  std::optional<fat::Volume::Staged> staged_;
  bool committed_ = false;
  StepPlace completedAt_ = step::fileOperation;
};

}  // namespace

std::unique_ptr<Replacement> replaceImageEntry(ImageDrive& drive,
                                               std::vector<std::string> directoryParts,
                                               std::string entryName, std::string dosName,
                                               StepPlace where) {
  drive.claimForWriting(where);
  onImage(where, [&] { drive.volume().checkReplaceable(directoryParts, entryName); });
  return std::make_unique<ImageReplacement>(drive, std::move(directoryParts), std::move(entryName),
                                            std::move(dosName));
}

}  // namespace zd
