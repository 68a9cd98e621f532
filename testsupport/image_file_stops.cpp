/*
 * Wraps each image file opened under the plan in a StoppingFile, which asks dropped() before every
 * write and sync and passes all else straight to the real file. The one plan is shared by all the
 * wrapped files, so their events form a single sequence.
 */
#include "testsupport/image_file_stops.h"

#include <memory>
#include <utility>

#include "dos/block_device.h"
#include "host/image_file.h"

namespace zd::fat::testing {

namespace {

struct Plan {
  bool active = false;
  long stopAt = 0;  // 0: count only
  long counted = 0;
  bool stopped = false;
} plan;

// Whether a write or sync under the plan must not reach its file.
bool dropped() {
  // Files still open after the plan is cleared keep their wrapper, but write through it again.
  if (!plan.active) return false;
  // Dropped events are not counted: with stopAt 3 two events reach their files, the third throws,
  // and the count stays at 3.
  if (plan.stopped) return true;
  ++plan.counted;
  if (plan.counted != plan.stopAt) return false;
  // Set before the throw, so that writes made while the exception unwinds are dropped too.
  plan.stopped = true;
  throw DeviceStopped{};
}

class StoppingFile final : public host::ImageFile {
 public:
  explicit StoppingFile(std::unique_ptr<host::ImageFile> inner) : inner_(std::move(inner)) {}

  int readAt(uint64_t offset, std::span<uint8_t> bytes) override {
    // After the stop, reads still show what the file really holds, without the dropped writes.
    return inner_->readAt(offset, bytes);
  }
  int writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    return dropped() ? 0 : inner_->writeAt(offset, bytes);
  }
  int sync() override { return dropped() ? 0 : inner_->sync(); }
  uint64_t size() const override { return inner_->size(); }
  bool writable() const override { return inner_->writable(); }
  uint32_t mode() const override { return inner_->mode(); }
  host::FileIdentity identity() const override { return inner_->identity(); }
  bool lockForWriting(std::chrono::milliseconds bound) override {
    return inner_->lockForWriting(bound);
  }
  std::optional<host::ListedImage> listed() const override { return inner_->listed(); }

 private:
  std::unique_ptr<host::ImageFile> inner_;
};

class StoppingFiles final : public host::ImageFiles {
 public:
  host::OpenedImage open(const std::string& path, bool readOnly) override {
    host::OpenedImage opened = host::hostImageFiles().open(path, readOnly);
    // A failed open has no file to wrap and is returned as it came.
    if (opened.file) opened.file = std::make_unique<StoppingFile>(std::move(opened.file));
    return opened;
  }
} stoppingFiles;

}  // namespace

void stopFileDevicesAt(long event) {
  // A fresh plan clears the count and the stopped mark of the one before.
  plan = {};
  plan.active = true;
  plan.stopAt = event;
  host::useImageFiles(&stoppingFiles);
}

void countFileDeviceEvents() {
  // The count is at least 1 when it is compared, so 0 never matches.
  stopFileDevicesAt(0);
}

void clearFileDevicePlan() {
  plan = {};
  host::useImageFiles(nullptr);
}

long fileDeviceEvents() {
  return plan.counted;
}

bool fileDevicesStopped() {
  return plan.stopped;
}

}  // namespace zd::fat::testing
