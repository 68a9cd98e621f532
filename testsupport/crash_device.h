#pragma once
// The crash model of the image tests: a device that keeps the writes and syncs made through it,
// and the images a crash could leave at any point of them. Writes since the last sync may each be
// lost or kept, in any combination and so in any order, as a disk that reorders its queue
// leaves them; a synced write is never lost. A missing sync between two writes that must land
// in order then shows as an image where only the later one landed.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fat/block_device.h"
#include "testsupport/devices.h"

namespace zd::fat::testing {

struct TracedWrite {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};
// The writes between two syncs, in program order.
using Epoch = std::vector<TracedWrite>;

class TraceDevice : public BlockDevice {
 public:
  explicit TraceDevice(std::vector<uint8_t> bytes) : memory_(std::move(bytes)) {}
  void read(uint64_t offset, std::span<uint8_t> bytes) override { memory_.read(offset, bytes); }
  void write(uint64_t offset, std::span<const uint8_t> bytes) override {
    memory_.write(offset, bytes);
    epochs_.back().push_back({offset, {bytes.begin(), bytes.end()}});
  }
  void sync() override {
    if (!epochs_.back().empty()) epochs_.emplace_back();
  }
  uint64_t size() const override { return memory_.size(); }
  bool writable() const override { return true; }
  const std::vector<Epoch>& epochs() const { return epochs_; }

 private:
  MemoryDevice memory_;
  std::vector<Epoch> epochs_{Epoch{}};
};

// Every image a crash can leave, from base and the epochs traced on it: for each epoch, what the
// ones before it wrote, with each subset of its own writes (all of them up to six writes; past
// that each one alone and all but each one).
inline std::vector<std::vector<uint8_t>> crashImages(std::vector<uint8_t> base,
                                                     const std::vector<Epoch>& epochs) {
  std::vector<std::vector<uint8_t>> images;
  auto apply = [](std::vector<uint8_t>& image, const TracedWrite& write) {
    std::copy(write.bytes.begin(), write.bytes.end(), image.begin() + long(write.offset));
  };
  for (const Epoch& epoch : epochs) {
    std::vector<uint64_t> subsets;
    size_t n = epoch.size();
    uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    if (n <= 6) {
      for (uint64_t mask = 0; mask <= all; ++mask) subsets.push_back(mask);
    } else {
      for (size_t i = 0; i < n; ++i) {
        subsets.push_back(uint64_t{1} << i);
        subsets.push_back(all & ~(uint64_t{1} << i));
      }
    }
    for (uint64_t mask : subsets) {
      std::vector<uint8_t> image = base;
      for (size_t i = 0; i < n; ++i)
        if ((mask >> i & 1) != 0) apply(image, epoch[i]);
      images.push_back(std::move(image));
    }
    for (const TracedWrite& write : epoch) apply(base, write);
  }
  images.push_back(std::move(base));
  return images;
}

}  // namespace zd::fat::testing
