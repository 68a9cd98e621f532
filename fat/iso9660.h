#pragma once
// An ISO 9660 file system (a CD image), read only: looking up paths and reading whole files, with
// names of interchange levels 1 and 2 matched without regard to case and without their ";1"
// version. Every failure is a FatError with the program's DOS code, as for a FAT volume: a
// damaged image is 72, a missing file 53, a missing directory on the way 76.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fat/block_device.h"

namespace zd::fat {

struct IsoEntry {
  bool exists = false;
  bool directory = false;
  std::string name;     // as a DOS listing shows it, "KVPR01AB.OVR"
  uint32_t extent = 0;  // first logical block
  uint32_t size = 0;
};

class IsoVolume {
 public:
  // The file system on the device, or nothing when the device holds no primary volume
  // descriptor; a descriptor that does not hold together is 72.
  static std::optional<IsoVolume> open(BlockDevice& device);

  // The entry a path's parts name (the rules of fat::Volume::lookup); the root for no parts.
  IsoEntry lookup(std::span<const std::string> parts);
  std::vector<uint8_t> readFile(const IsoEntry& file);

 private:
  explicit IsoVolume(BlockDevice& device) : device_(&device) {}
  IsoEntry find(const IsoEntry& directory, const std::string& part);

  BlockDevice* device_;
  uint32_t blockSize_ = 2048;
  IsoEntry root_;
};

}  // namespace zd::fat
