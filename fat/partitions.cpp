#include "fat/partitions.h"

#include <array>

#include "fat/fat_error.h"

namespace zd::fat {

namespace {

constexpr size_t table = 0x1BE;
constexpr uint64_t sectorSize = 512;
// More logical drives than letters would be a loop in disguise.
constexpr int maxLogicalDrives = 64;

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool isFatType(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
         type == 0x0E;
}
bool isExtended(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

// A sector with the boot signature and only the two boot flags DOS knows.
bool holdsTable(const uint8_t* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  for (int i = 0; i < 4; ++i) {
    uint8_t flag = sector[table + 16 * i];
    if (flag != 0x00 && flag != 0x80) return false;
  }
  return true;
}

// The entry's extent from a base sector, checked to lie within [0, limit) sectors.
Place placeOf(const uint8_t* entry, uint64_t baseSector, uint64_t limitSectors) {
  uint64_t start = baseSector + le32(entry + 8);
  uint64_t count = le32(entry + 12);
  if (entry[4] == 0 || le32(entry + 8) == 0 || count == 0 || start + count > limitSectors)
    fail(code::mediaError);
  return {start * sectorSize, count * sectorSize};
}

std::optional<Place> logicalPlace(BlockDevice& device, const uint8_t* mbr, int number) {
  uint64_t deviceSectors = device.size() / sectorSize;
  const uint8_t* extended = nullptr;
  for (int i = 0; i < 4 && extended == nullptr; ++i)
    if (isExtended(mbr[table + 16 * i + 4])) extended = mbr + table + 16 * i;
  if (extended == nullptr) return std::nullopt;
  Place outer = placeOf(extended, 0, deviceSectors);
  uint64_t outerStart = outer.offset / sectorSize;
  uint64_t outerEnd = outerStart + outer.length / sectorSize;
  uint64_t link = outerStart;
  std::array<uint8_t, sectorSize> ebr{};
  for (int drive = 5; drive - 5 < maxLogicalDrives; ++drive) {
    device.read(link * sectorSize, ebr);
    if (!holdsTable(ebr.data())) fail(code::mediaError);
    Place logical = placeOf(ebr.data() + table, link, outerEnd);
    if (drive == number) return logical;
    const uint8_t* next = ebr.data() + table + 16;
    if (next[4] == 0) return std::nullopt;
    if (!isExtended(next[4])) fail(code::mediaError);
    // Each link points further into the extended partition, which bounds the walk and refuses
    // a chain that turns back on itself.
    uint64_t following = outerStart + le32(next + 8);
    if (following <= link || following >= outerEnd) fail(code::mediaError);
    link = following;
  }
  fail(code::mediaError);
}

}  // namespace

std::optional<Place> partitionPlace(BlockDevice& device, const uint8_t* mbr, int number) {
  if (!holdsTable(mbr) || number < 1) return std::nullopt;
  if (number > 4) return logicalPlace(device, mbr, number);
  const uint8_t* entry = mbr + table + 16 * (number - 1);
  if (entry[4] == 0 || isExtended(entry[4])) return std::nullopt;
  return placeOf(entry, 0, device.size() / sectorSize);
}

std::optional<Place> firstFatPartition(BlockDevice& device, const uint8_t* mbr) {
  if (!holdsTable(mbr)) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = mbr + table + 16 * i;
    // An entry that starts at sector 0 is no partition: some formatters put one covering the
    // whole disk into a floppy's boot sector.
    if (isFatType(entry[4]) && le32(entry + 8) != 0 && le32(entry + 12) != 0)
      return placeOf(entry, 0, device.size() / sectorSize);
  }
  return std::nullopt;
}

}  // namespace zd::fat
