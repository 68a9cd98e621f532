#include "fat/volume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "fat/boot_sector.h"
#include "fat/entries.h"

namespace zd::fat {

namespace {

// Floppy formats by image size and the media byte that starts the FAT, for boot sectors without
// a parameter block (DOS 1 formats, or one that was wiped).
struct FloppyFormat {
  uint64_t bytes;
  uint8_t media;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint16_t fatSectors;
  uint16_t totalSectors;
};
constexpr std::array<FloppyFormat, 8> floppyFormats{{
    {163840, 0xFE, 1, 64, 1, 320},
    {184320, 0xFC, 1, 64, 2, 360},
    {327680, 0xFF, 2, 112, 1, 640},
    {368640, 0xFD, 2, 112, 2, 720},
    {737280, 0xF9, 2, 112, 3, 1440},
    {1228800, 0xF9, 1, 224, 7, 2400},
    {1474560, 0xF0, 1, 224, 9, 2880},
    {2949120, 0xF0, 2, 240, 9, 5760},
}};

}  // namespace

uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second) {
  year = std::clamp(year, 1980, 2107);
  auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  auto time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  return (date & 0xFFFF) << 16 | (time & 0xFFFF);
}

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) {
      parts.emplace_back(path.substr(start));
      return parts;
    }
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
}

Volume Volume::open(BlockDevice& device, std::optional<int> partition) {
  Volume volume(device);
  uint64_t size = device.size();
  if (size < 512) fail(code::mediaError);
  std::array<uint8_t, 512> first{};
  device.read(0, first);
  if (partition) {
    std::optional<Place> place = partitionPlace(device, first.data(), *partition);
    if (!place) fail(code::mediaError);
    volume.setUpAt(*place);
    return volume;
  }
  ParameterBlock block = parameterBlockOf(first.data(), size);
  if (block == ParameterBlock::valid) {
    volume.setUp(0, size, first.data());
    return volume;
  }
  // A master boot record's code can look like a damaged parameter block, so a partition table
  // is looked for before the block is taken for damaged.
  if (std::optional<Place> place = firstFatPartition(device, first.data())) {
    volume.setUpAt(*place);
    return volume;
  }
  // Guessing the layout of a disk whose block is damaged would write where its files are.
  if (block == ParameterBlock::damaged) fail(code::mediaError);
  // A CD image leaves its first 32 KiB to the system: no parameter block there either.
  volume.iso_ = IsoVolume::open(device);
  if (volume.iso_) return volume;
  if (volume.setUpDos1(size)) return volume;
  fail(code::mediaError);
}

void Volume::setUpAt(const Place& place) {
  std::array<uint8_t, 512> boot{};
  device_.read(place.offset, boot);
  if (parameterBlockOf(boot.data(), place.length) != ParameterBlock::valid) fail(code::mediaError);
  setUp(place.offset, place.length, boot.data());
}

void Volume::setUp(uint64_t base, uint64_t length, const uint8_t* boot) {
  base_ = base;
  bytesPerSector_ = le16(boot + 11);
  sectorsPerCluster_ = boot[13];
  reservedSectors_ = le16(boot + 14);
  fatCount_ = boot[16];
  rootEntries_ = le16(boot + 17);
  totalSectors_ = le16(boot + 19) != 0 ? le16(boot + 19) : le32(boot + 32);
  uint32_t fatSectors16 = le16(boot + 22);
  fatSectors_ = fatSectors16 != 0 ? fatSectors16 : le32(boot + 36);
  derive(length);
  if (type_ == FatType::fat32) {
    // The FAT32 fields are only meaningful where the cluster count says FAT32.
    if (rootEntries_ != 0 || fatSectors16 != 0 || le16(boot + 42) != 0) fail(code::mediaError);
    uint32_t flags = le16(boot + 40);
    if ((flags & 0x80) != 0) {
      mirrored_ = false;
      activeFat_ = flags & 0x0F;
      if (activeFat_ >= fatCount_) fail(code::mediaError);
    }
    rootCluster_ = le32(boot + 44);
    if (rootCluster_ < 2 || rootCluster_ > maxCluster()) fail(code::mediaError);
    uint32_t fsInfo = le16(boot + 48);
    if (fsInfo != 0 && fsInfo < reservedSectors_) fsInfoSector_ = fsInfo;
  } else if (rootEntries_ == 0) {
    fail(code::mediaError);
  }
  makeTable();
}

void Volume::makeTable() {
  TableLayout layout;
  layout.type = type_;
  layout.firstCopy = sectorOffset(reservedSectors_);
  layout.bytesPerSector = bytesPerSector_;
  layout.sectorsPerCopy = fatSectors_;
  layout.copies = fatCount_;
  layout.active = activeFat_;
  layout.mirrored = mirrored_;
  table_.emplace(device_, layout);
}

bool Volume::setUpDos1(uint64_t length) {
  for (const FloppyFormat& format : floppyFormats) {
    if (format.bytes != length) continue;
    // Both FAT copies where the format puts them, starting with its media byte and alike
    // throughout: anything else is some other disk, whose files a guess would overwrite.
    std::vector<uint8_t> copies(size_t{format.fatSectors} * 2 * 512);
    device_.read(512, copies);
    auto half = static_cast<long>(copies.size() / 2);
    if (copies[0] != format.media || copies[1] != 0xFF || copies[2] != 0xFF ||
        !std::equal(copies.begin(), copies.begin() + half, copies.begin() + half))
      continue;
    base_ = 0;
    bytesPerSector_ = 512;
    sectorsPerCluster_ = format.sectorsPerCluster;
    reservedSectors_ = 1;
    fatCount_ = 2;
    rootEntries_ = format.rootEntries;
    totalSectors_ = format.totalSectors;
    fatSectors_ = format.fatSectors;
    derive(length);
    if (type_ != FatType::fat12) return false;
    makeTable();
    return true;
  }
  return false;
}

// Checks the geometry against itself and the space it lives in, and derives the layout.
void Volume::derive(uint64_t length) {
  uint32_t sector = bytesPerSector_;
  if (sector != 512 && sector != 1024 && sector != 2048 && sector != 4096) fail(code::mediaError);
  if (sectorsPerCluster_ == 0 || (sectorsPerCluster_ & (sectorsPerCluster_ - 1)) != 0 ||
      reservedSectors_ == 0 || fatCount_ == 0 || fatSectors_ == 0 || totalSectors_ == 0)
    fail(code::mediaError);
  if (totalSectors_ > length / sector) fail(code::mediaError);  // truncated image
  uint64_t rootSectors = (uint64_t{rootEntries_} * entrySize + sector - 1) / sector;
  uint64_t firstData = uint64_t{reservedSectors_} + uint64_t{fatCount_} * fatSectors_ + rootSectors;
  if (firstData >= totalSectors_) fail(code::mediaError);
  rootSectors_ = static_cast<uint32_t>(rootSectors);
  firstDataSector_ = static_cast<uint32_t>(firstData);
  clusterCount_ = (totalSectors_ - firstDataSector_) / sectorsPerCluster_;
  if (clusterCount_ == 0) fail(code::mediaError);
  // The width follows from the cluster count alone, as the file system defines it.
  uint64_t bits = 32;
  if (clusterCount_ < 4085) {
    type_ = FatType::fat12;
    bits = 12;
  } else if (clusterCount_ < 65525) {
    type_ = FatType::fat16;
    bits = 16;
  } else {
    type_ = FatType::fat32;
    if (clusterCount_ > 0x0FFFFFF5) fail(code::mediaError);
  }
  if (uint64_t{fatSectors_} * sector * 8 / bits < uint64_t{clusterCount_} + 2)
    fail(code::mediaError);
}

uint64_t Volume::sectorOffset(uint64_t sector) const {
  return base_ + sector * bytesPerSector_;
}

uint64_t Volume::clusterOffset(uint32_t cluster) const {
  return sectorOffset(firstDataSector_ + uint64_t{cluster - 2} * sectorsPerCluster_);
}

}  // namespace zd::fat
