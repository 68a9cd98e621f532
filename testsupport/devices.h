#pragma once
// Devices for tests: an image held in memory, and a counting seam that makes a chosen write or
// sync fail or stop.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fat/block_device.h"

namespace zd::fat {

// An image held in memory, for crafted images and the fuzz target.
class MemoryDevice : public BlockDevice {
 public:
  explicit MemoryDevice(std::vector<uint8_t> bytes, bool writable = true)
      : bytes_(std::move(bytes)), writable_(writable) {}

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override {}
  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  bool writable_;
};

// A test seam around another device: counts reads, writes and syncs, and can make the n-th write
// or sync (counted together from 1, from the last plan on) fail with a chosen code or stop. A
// write that fails or stops leaves the inner device untouched by it; earlier writes stay.
class CountingDevice : public BlockDevice {
 public:
  explicit CountingDevice(BlockDevice& inner) : inner_(inner) {}

  void failAt(long event, int failureCode);
  void stopAt(long event);
  void clearPlan();

  long reads() const { return reads_; }
  uint64_t bytesRead() const { return bytesRead_; }
  long writes() const { return writes_; }
  long syncs() const { return syncs_; }
  // Writes and syncs since the last plan (or since the start).
  long events() const { return events_; }

  void read(uint64_t offset, std::span<uint8_t> bytes) override;
  void write(uint64_t offset, std::span<const uint8_t> bytes) override;
  void sync() override;
  uint64_t size() const override { return inner_.size(); }
  bool writable() const override { return inner_.writable(); }

 private:
  void event();

  BlockDevice& inner_;
  long reads_ = 0;
  uint64_t bytesRead_ = 0;
  long writes_ = 0;
  long syncs_ = 0;
  long events_ = 0;
  long planned_ = 0;
  int failureCode_ = 0;  // 0: stop at the planned event
};

}  // namespace zd::fat
