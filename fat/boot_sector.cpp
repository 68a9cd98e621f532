#include "fat/boot_sector.h"

namespace zd::fat {

namespace {

uint32_t le16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return le16(p) | le16(p + 2) << 16;
}
bool isPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}
bool isMediaByte(uint8_t media) {
  return media == 0xF0 || media >= 0xF8;
}

}  // namespace

ParameterBlock parameterBlockOf(const uint8_t* sector, uint64_t length) {
  uint32_t bytesPerSector = le16(sector + 11);
  bool sectorSizeTaken =
      bytesPerSector >= 512 && bytesPerSector <= 4096 && isPowerOfTwo(bytesPerSector);
  // A DOS 1 boot sector holds code where the block would be, so only the block's frame (the
  // jump over it and a media byte in its place) or a sector size that fits tells it is there.
  bool jump = sector[0] == 0xE9 || (sector[0] == 0xEB && sector[2] == 0x90);
  if (!sectorSizeTaken && !(jump && isMediaByte(sector[21]))) return ParameterBlock::absent;
  if (!sectorSizeTaken) return ParameterBlock::damaged;
  uint32_t sectorsPerCluster = sector[13];
  uint32_t reserved = le16(sector + 14);
  uint32_t fats = sector[16];
  uint32_t rootEntries = le16(sector + 17);
  uint64_t total = le16(sector + 19) != 0 ? le16(sector + 19) : le32(sector + 32);
  if (!isPowerOfTwo(sectorsPerCluster) || uint64_t{sectorsPerCluster} * bytesPerSector > 65536 ||
      reserved == 0 || fats == 0 || rootEntries * 32 % bytesPerSector != 0 || total == 0 ||
      total * bytesPerSector > length)
    return ParameterBlock::damaged;
  return ParameterBlock::valid;
}

}  // namespace zd::fat
