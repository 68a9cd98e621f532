#pragma once
// The partitions of a hard-disk image: the four entries of the master boot record and, behind an
// extended one, the logical drives of its chain of extended boot records, numbered from 5 in the
// chain's order as DOS gives them letters.

#include <cstdint>
#include <optional>

#include "fat/block_device.h"

namespace zd::fat {

struct Place {
  uint64_t offset = 0;  // bytes from the start of the device
  uint64_t length = 0;
};

// Where partition number (1 to 4 primary, 5 on logical) lies, read from the master boot record
// mbr (the device's first 512 bytes); nothing when there is no partition table or no such
// partition. A table that points outside the device, an entry of no type, and an extended chain
// that loops or leaves its extended partition are 72.
std::optional<Place> partitionPlace(BlockDevice& device, const uint8_t* mbr, int number);

// The first primary partition of a FAT type, when mbr holds a partition table that has one.
std::optional<Place> firstFatPartition(BlockDevice& device, const uint8_t* mbr);

}  // namespace zd::fat
