#include "dos/fat_volume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "dos/boot_sector.h"

namespace zd::fat {

namespace {

constexpr uint32_t entrySize = 32;
// Volumes up to this size are checked for cross-links before a chain is freed.
constexpr uint64_t crossLinkCheckLimit = uint64_t{64} << 20;
constexpr std::string_view imageChanged = "the image changed while the dialogue waited";
// A directory never holds more entries than this (the largest offset a DOS search can take).
constexpr uint64_t maxDirectoryEntries = 65536;

uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* p, uint32_t value) {
  put16(p, value);
  put16(p + 2, value >> 16);
}

uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

using ShortName = std::array<uint8_t, 11>;

// The characters DOS takes in a file name; bytes of the upper code page half pass as they are.
bool allowedInName(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
  return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// The stored 11-byte form of an 8.3 name, or nothing when the name cannot be one.
std::optional<ShortName> shortNameOf(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  ShortName key;
  key.fill(' ');
  for (size_t i = 0; i < base.size(); ++i) {
    auto c = static_cast<uint8_t>(base[i]);
    if (!allowedInName(c)) return std::nullopt;
    key[i] = upper(c);
  }
  for (size_t i = 0; i < extension.size(); ++i) {
    auto c = static_cast<uint8_t>(extension[i]);
    if (!allowedInName(c)) return std::nullopt;
    key[8 + i] = upper(c);
  }
  // 0xE5 marks a deleted entry, so a name starting with that byte is stored with 0x05.
  if (key[0] == 0xE5) key[0] = 0x05;
  return key;
}

bool sameName(const uint8_t* stored, const ShortName& key) {
  for (size_t i = 0; i < key.size(); ++i)
    if (upper(stored[i]) != key[i]) return false;
  return true;
}

std::string displayName(const uint8_t* stored) {
  auto part = [&](size_t from, size_t length) {
    std::string text(reinterpret_cast<const char*>(stored) + from, length);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string name = part(0, 8);
  if (!name.empty() && static_cast<uint8_t>(name[0]) == 0x05) name[0] = static_cast<char>(0xE5);
  std::string extension = part(8, 3);
  if (!extension.empty()) name += "." + extension;
  return name;
}

bool passedOver(const uint8_t* entry) {
  uint8_t attributes = entry[11];
  return entry[0] == 0xE5 || (attributes & attribute::longName) == attribute::longName ||
         (attributes & attribute::volumeLabel) != 0;
}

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

// ---------------------------------------------------------------------------------------------
// Finding the file system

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
  if ((volume.iso_ = IsoVolume::open(device))) return volume;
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

// ---------------------------------------------------------------------------------------------
// The allocation table

uint32_t Volume::fatEntry(uint32_t cluster) {
  return table_->get(cluster);
}

void Volume::setFatEntry(uint32_t cluster, uint32_t value) {
  table_->set(cluster, value);
}

bool Volume::isEnd(uint32_t value) const {
  switch (type_) {
    case FatType::fat12:
      return value >= 0xFF8;
    case FatType::fat16:
      return value >= 0xFFF8;
    case FatType::fat32:
      break;
  }
  return value >= 0x0FFFFFF8;
}

uint32_t Volume::endMark() const {
  switch (type_) {
    case FatType::fat12:
      return 0xFFF;
    case FatType::fat16:
      return 0xFFFF;
    case FatType::fat32:
      break;
  }
  return 0x0FFFFFFF;
}

uint32_t Volume::next(uint32_t cluster) {
  uint32_t value = fatEntry(cluster);
  if (isEnd(value)) return 0;
  // Free, reserved, bad and out-of-range values all break the chain.
  if (value < 2 || value > maxCluster()) fail(code::mediaError);
  return value;
}

std::vector<uint32_t> Volume::fileChain(uint32_t first, uint32_t size) {
  std::vector<uint32_t> chain;
  if (size == 0) {
    // An empty file should have no cluster; one that has some still owns them.
    if (first != 0) chain = chainToEnd(first, clusterCount_);
    return chain;
  }
  uint64_t needed = (uint64_t{size} + clusterSize() - 1) / clusterSize();
  if (needed > clusterCount_ || first < 2 || first > maxCluster()) fail(code::mediaError);
  chain.reserve(needed);
  uint32_t cluster = first;
  // Exactly as many clusters as the size needs, the last one ending the chain: this bounds the
  // walk and catches loops, short chains and long ones alike.
  for (uint64_t i = 0; i < needed; ++i) {
    chain.push_back(cluster);
    uint32_t after = next(cluster);
    if ((after == 0) != (i + 1 == needed)) fail(code::mediaError);
    cluster = after;
  }
  return chain;
}

std::vector<uint32_t> Volume::chainToEnd(uint32_t first, uint64_t limit) {
  if (first < 2 || first > maxCluster()) fail(code::mediaError);
  std::vector<uint32_t> chain;
  for (uint32_t cluster = first; cluster != 0; cluster = next(cluster)) {
    if (chain.size() >= limit) fail(code::mediaError);  // a loop or an endless directory
    chain.push_back(cluster);
  }
  return chain;
}

std::vector<uint32_t> Volume::directoryChain(uint32_t first) {
  uint64_t limit = std::min<uint64_t>(
      clusterCount_, (maxDirectoryEntries * entrySize + clusterSize() - 1) / clusterSize());
  return chainToEnd(first, limit);
}

std::vector<uint32_t> Volume::freeClusters(size_t count) {
  std::vector<uint32_t> found;
  if (count == 0) return found;
  if (count > clusterCount_) fail(code::diskFull);
  found.reserve(count);
  uint32_t start = nextFree_ >= 2 && nextFree_ <= maxCluster() ? nextFree_ : 2;
  // From the hint on and round to it, one FAT sector at a time as the entries ask for them.
  for (uint32_t i = 0; i < clusterCount_ && found.size() < count; ++i) {
    uint32_t cluster = 2 + (start - 2 + i) % clusterCount_;
    if (fatEntry(cluster) == 0) found.push_back(cluster);
  }
  if (found.size() < count) fail(code::diskFull);
  nextFree_ = found.back() + 1;
  return found;
}

void Volume::flushFat() {
  table_->flush();
}

void Volume::forgetFat() {
  table_->forget();
}

// The FSInfo sector as the disk holds it now, when it holds a free count worth keeping.
std::vector<uint8_t> Volume::readFsInfo() {
  std::vector<uint8_t> sector;
  if (type_ != FatType::fat32 || fsInfoSector_ == 0) return sector;
  sector.resize(bytesPerSector_);
  device_.read(sectorOffset(fsInfoSector_), sector);
  // Only a sector with all three signatures is an FSInfo sector; anything else is left alone.
  // A count that is unknown or impossible stays as it is: only a full FAT scan could mend it.
  if (le32(sector.data()) != 0x41615252 || le32(sector.data() + 484) != 0x61417272 ||
      le32(sector.data() + 508) != 0xAA550000 || le32(sector.data() + 488) > clusterCount_)
    sector.clear();
  return sector;
}

void Volume::loadFsInfo() {
  std::vector<uint8_t> sector = readFsInfo();
  if (sector.empty()) return;
  uint32_t hint = le32(sector.data() + 492);
  if (hint >= 2 && hint <= maxCluster()) nextFree_ = hint;
}

void Volume::updateFsInfo(size_t claimed, size_t released) {
  // Read again each time: another program may have changed the count since.
  std::vector<uint8_t> sector = readFsInfo();
  if (sector.empty()) return;
  uint32_t count = le32(sector.data() + 488);
  count = static_cast<uint32_t>(std::min<uint64_t>(
      uint64_t{count} - std::min<uint64_t>(count, claimed) + released, clusterCount_));
  put32(sector.data() + 488, count);
  if (nextFree_ >= 2 && nextFree_ <= maxCluster()) put32(sector.data() + 492, nextFree_);
  device_.write(sectorOffset(fsInfoSector_), sector);
}

// ---------------------------------------------------------------------------------------------
// Directories

struct Volume::Scan {
  std::optional<ShortName> key;
  Entry match;
  std::optional<uint64_t> freeSlot;
  uint32_t lastCluster = 0;
  uint64_t slots = 0;
  // The slot of a file of the same name staged before and not yet switched.
  std::optional<uint64_t> pendingSlot;
};

void Volume::scan(const Directory& directory, Scan& scan) {
  std::vector<uint8_t> block;
  // Looks at one block of entries; false once the end of the directory or the match is found.
  auto look = [&](uint64_t offset) {
    for (size_t at = 0; at < block.size(); at += entrySize) {
      const uint8_t* entry = block.data() + at;
      ++scan.slots;
      // A slot a staged file will take counts as taken, even where it is the directory's end.
      auto pending = pending_.find(offset + at);
      bool reserved = pending != pending_.end();
      if (reserved && scan.key && pending->second.key == *scan.key) {
        scan.pendingSlot = offset + at;
        if (entry[0] == 0x00 || entry[0] == 0xE5) return false;  // a new file, staged before
      }
      if (entry[0] == 0x00 && !reserved) {
        if (!scan.freeSlot) scan.freeSlot = offset + at;
        return false;
      }
      if (entry[0] == 0x00) continue;
      if (entry[0] == 0xE5 && !scan.freeSlot && !reserved) scan.freeSlot = offset + at;
      if (passedOver(entry) || !scan.key || !sameName(entry, *scan.key)) continue;
      Entry& found = scan.match;
      found.exists = true;
      found.name = displayName(entry);
      found.attributes = entry[11];
      found.directory = (entry[11] & attribute::directory) != 0;
      found.size = le32(entry + 28);
      found.firstCluster = le16(entry + 26);
      if (type_ == FatType::fat32) found.firstCluster |= uint32_t{le16(entry + 20)} << 16;
      found.dosDateTime = uint32_t{le16(entry + 24)} << 16 | le16(entry + 22);
      found.entryOffset = offset + at;
      return false;
    }
    return true;
  };
  if (directory.fixedRoot) {
    block.resize(bytesPerSector_);
    uint64_t entriesLeft = rootEntries_;
    for (uint32_t i = 0; i < rootSectors_ && entriesLeft > 0; ++i) {
      uint64_t offset =
          sectorOffset(uint64_t{reservedSectors_} + uint64_t{fatCount_} * fatSectors_ + i);
      block.resize(std::min<uint64_t>(bytesPerSector_, entriesLeft * entrySize));
      entriesLeft -= block.size() / entrySize;
      device_.read(offset, block);
      if (!look(offset)) return;
    }
    return;
  }
  std::vector<uint32_t> chain = directoryChain(directory.cluster);
  scan.lastCluster = chain.back();
  block.resize(clusterSize());
  for (uint32_t cluster : chain) {
    device_.read(clusterOffset(cluster), block);
    if (!look(clusterOffset(cluster))) return;
  }
}

Entry Volume::find(const Directory& directory, const std::string& part) {
  Scan scan;
  scan.key = shortNameOf(part);
  if (!scan.key) return {};  // no 8.3 name, so no entry can have it
  this->scan(directory, scan);
  return scan.match;
}

Volume::Directory Volume::root() const {
  Directory directory;
  directory.fixedRoot = type_ != FatType::fat32;
  directory.cluster = type_ == FatType::fat32 ? rootCluster_ : 0;
  directory.entry.exists = true;
  directory.entry.directory = true;
  directory.entry.attributes = attribute::directory;
  directory.entry.firstCluster = directory.cluster;
  return directory;
}

std::vector<Volume::Directory> Volume::walk(std::span<const std::string> parts) {
  std::vector<Directory> path{root()};
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (path.size() == 1) fail(code::pathNotFound);
      path.pop_back();
      continue;
    }
    Entry entry = find(path.back(), part);
    if (!entry.exists || !entry.directory) fail(code::pathNotFound);
    uint32_t cluster = entry.firstCluster;
    if (cluster < 2 || cluster > maxCluster()) fail(code::mediaError);
    // A directory that holds itself or one of its parents would make paths endless.
    for (const Directory& above : path)
      if (above.cluster == cluster) fail(code::mediaError);
    Directory directory;
    directory.cluster = cluster;
    directory.entry = std::move(entry);
    path.push_back(std::move(directory));
  }
  return path;
}

Entry Volume::lookup(std::string_view path) {
  std::vector<std::string> parts = splitPath(path);
  return lookup(parts);
}

Entry Volume::lookup(std::span<const std::string> parts) {
  if (iso_) {
    IsoEntry found = iso_->lookup(parts);
    Entry entry;
    entry.exists = found.exists;
    entry.directory = found.directory;
    entry.name = found.name;
    entry.attributes =
        static_cast<uint8_t>(attribute::readOnly | (found.directory ? attribute::directory : 0));
    entry.size = found.size;
    entry.firstCluster = found.extent;
    return entry;
  }
  if (parts.empty()) return root().entry;
  const std::string& last = parts.back();
  if (last.empty() || last == "." || last == "..") return walk(parts).back().entry;
  std::vector<Directory> path = walk(parts.first(parts.size() - 1));
  return find(path.back(), last);
}

// ---------------------------------------------------------------------------------------------
// Files

std::vector<uint8_t> Volume::readFile(std::string_view path) {
  return readFile(lookup(path));
}

std::vector<uint8_t> Volume::readFile(const Entry& file) {
  if (iso_) {
    IsoEntry entry{file.exists, file.directory, file.name, file.firstCluster, file.size};
    return iso_->readFile(entry);
  }
  if (!file.exists) fail(code::fileNotFound);
  if (file.directory) fail(code::pathAccess);
  std::vector<uint32_t> chain = fileChain(file.firstCluster, file.size);
  std::vector<uint8_t> content(file.size);
  if (file.size == 0) return content;
  uint64_t done = 0;
  // Clusters that follow one another on the disk are read in one go.
  for (size_t i = 0; i < chain.size();) {
    size_t run = 1;
    while (i + run < chain.size() && chain[i + run] == chain[i] + run) ++run;
    uint64_t length = std::min<uint64_t>(uint64_t{run} * clusterSize(), file.size - done);
    device_.read(clusterOffset(chain[i]), std::span(content).subspan(done, length));
    done += length;
    i += run;
  }
  return content;
}

std::vector<uint8_t> Volume::readClusters(const std::vector<uint32_t>& clusters) {
  std::vector<uint8_t> bytes(clusters.size() * size_t{clusterSize()});
  for (size_t i = 0; i < clusters.size();) {
    size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    device_.read(clusterOffset(clusters[i]),
                 std::span(bytes).subspan(i * clusterSize(), run * clusterSize()));
    i += run;
  }
  return bytes;
}

void Volume::writeClusters(const std::vector<uint32_t>& clusters, std::span<const uint8_t> bytes) {
  uint64_t done = 0;
  for (size_t i = 0; i < clusters.size();) {
    size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    // Whole clusters, the tail zeroed, so that no stale bytes of some old file follow the end.
    std::vector<uint8_t> block(size_t{run} * clusterSize(), 0);
    uint64_t length = std::min<uint64_t>(block.size(), bytes.size() - done);
    if (length > 0) std::memcpy(block.data(), bytes.data() + done, length);
    device_.write(clusterOffset(clusters[i]), block);
    done += length;
    i += run;
  }
}

Entry Volume::replaceFile(std::string_view directoryPath, std::string_view name,
                          std::span<const uint8_t> bytes, uint32_t dateTime) {
  std::vector<std::string> parts = splitPath(directoryPath);
  return replaceFile(parts, name, bytes, dateTime);
}

Entry Volume::replaceFile(std::span<const std::string> directoryParts, std::string_view name,
                          std::span<const uint8_t> bytes, uint32_t dateTime) {
  Staged staged = stageFile(directoryParts, name, bytes, dateTime);
  switchEntry(staged);
  releaseOld(staged);
  Entry result;
  result.exists = true;
  result.name = displayName(staged.newEntry.data());
  result.attributes = staged.newEntry[11];
  result.size = static_cast<uint32_t>(bytes.size());
  result.firstCluster = staged.newChain.empty() ? 0 : staged.newChain.front();
  result.dosDateTime = dateTime;
  result.entryOffset = staged.slot;
  return result;
}

// Every refusal that needs no free cluster, before anything is written. True when the
// directory must grow by a cluster to take a new entry.
bool Volume::refusals(const Directory& directory, Scan& scan, std::string_view name) {
  if (iso_) fail(code::permissionDenied);  // a CD is read only
  scan.key = shortNameOf(name);
  if (!scan.key) fail(code::badFileName);
  this->scan(directory, scan);
  const Entry& old = scan.match;
  if (old.exists && old.directory) fail(code::pathAccess);
  if (old.exists && (old.attributes & attribute::readOnly) != 0) fail(code::permissionDenied);
  if (!device_.writable()) fail(code::permissionDenied);
  bool grow = !old.exists && !scan.freeSlot && !scan.pendingSlot;
  if (grow) {
    if (directory.fixedRoot) fail(code::tooManyFiles);
    if (scan.slots + clusterSize() / entrySize > maxDirectoryEntries) fail(code::tooManyFiles);
  }
  return grow;
}

void Volume::checkReplaceable(std::span<const std::string> directoryParts, std::string_view name) {
  if (iso_) fail(code::permissionDenied);
  Scan scan;
  refusals(walk(directoryParts).back(), scan, name);
}

Volume::Staged Volume::stageFile(std::span<const std::string> directoryParts, std::string_view name,
                                 std::span<const uint8_t> bytes, uint32_t dateTime) {
  if (iso_) fail(code::permissionDenied);
  // The dialogue may have waited for the user since anything was read, and another program may
  // have written into the image meanwhile: the table is read afresh, the directory always is.
  forgetFat();
  Directory directory = walk(directoryParts).back();
  Scan scan;
  bool grow = refusals(directory, scan, name);
  const Entry& old = scan.match;
  if (bytes.size() > 0xFFFFFFFF) fail(code::diskFull);
  Staged staged;
  staged.id = nextId_++;
  // The same name staged twice: the later file takes the earlier one's place, so that one entry
  // remains and the old chain is freed once.
  const Pending* earlier = scan.pendingSlot ? &pending_.at(*scan.pendingSlot) : nullptr;
  if (earlier != nullptr) {
    staged.oldChain = earlier->oldChain;
    staged.newFile = earlier->newFile;
  } else if (old.exists) {
    staged.oldChain = fileChain(old.firstCluster, old.size);
    // Freeing a chain that another entry shares would damage that file.
    if (claimedElsewhere(staged.oldChain, *old.entryOffset)) fail(code::mediaError);
  } else {
    staged.newFile = true;
  }
  size_t dataClusters = (bytes.size() + clusterSize() - 1) / clusterSize();
  loadFsInfo();
  std::vector<uint32_t> fresh = freeClusters(dataClusters + (grow ? 1 : 0));

  try {
    // The new content in free clusters, claimed in every FAT copy.
    staged.newChain.assign(fresh.begin(), fresh.begin() + static_cast<long>(dataClusters));
    const std::vector<uint32_t>& data = staged.newChain;
    staged.formerContent = readClusters(data);
    writeClusters(data, bytes);
    uint32_t growth = grow ? fresh.back() : 0;
    if (grow) {
      // Linked before its zeros were on the disk, the cluster would add whatever it held to
      // the directory as entries.
      writeClusters({growth}, {});
      device_.sync();
    }
    for (size_t i = 0; i < data.size(); ++i)
      setFatEntry(data[i], i + 1 < data.size() ? data[i + 1] : endMark());
    if (grow) {
      setFatEntry(growth, endMark());
      setFatEntry(scan.lastCluster, growth);
    }
    flushFat();
    // A grown directory keeps its new cluster whatever follows: an empty cluster of entries is
    // a sound part of a directory, and a checker counts it as used.
    if (grow) updateFsInfo(1, 0);
    device_.sync();

    staged.slot = earlier != nullptr ? *scan.pendingSlot
                  : old.exists       ? *old.entryOffset
                  : grow             ? clusterOffset(growth)
                                     : *scan.freeSlot;
    std::vector<uint8_t> sector = entrySector(staged.slot);
    uint8_t* entry = sector.data() + (staged.slot - sectorStart(staged.slot));
    if (earlier != nullptr) {
      staged.oldEntry = earlier->oldEntry;
    } else {
      std::memcpy(staged.oldEntry.data(), entry, entrySize);
      // Taken back, a new file's slot becomes a deleted entry rather than the directory's end,
      // so that a file staged after it in a later slot stays in sight.
      if (staged.newFile) staged.oldEntry[0] = 0xE5;
    }
    uint32_t first = data.empty() ? 0 : data.front();
    uint32_t date = dateTime >> 16;
    uint32_t time = dateTime & 0xFFFF;
    if (staged.newFile) {
      std::memset(entry, 0, entrySize);
      std::memcpy(entry, scan.key->data(), scan.key->size());
      put16(entry + 14, time);  // created
      put16(entry + 16, date);
    }
    entry[11] = static_cast<uint8_t>(entry[11] | attribute::archive);
    put16(entry + 18, date);  // last access
    if (type_ == FatType::fat32) put16(entry + 20, first >> 16);
    put16(entry + 22, time);
    put16(entry + 24, date);
    put16(entry + 26, first & 0xFFFF);
    put32(entry + 28, static_cast<uint32_t>(bytes.size()));
    std::memcpy(staged.newEntry.data(), entry, entrySize);

    if (earlier != nullptr) {
      // The earlier file will never be switched: its clusters are free again, with what they
      // held before.
      Pending dropped = *earlier;
      pending_.erase(staged.slot);
      superseded_.insert(dropped.id);
      for (uint32_t cluster : dropped.newChain) setFatEntry(cluster, 0);
      flushFat();
      device_.sync();
      if (dropped.formerContent.size() == dropped.newChain.size() * size_t{clusterSize()})
        writeClusters(dropped.newChain, dropped.formerContent);
    }
    pending_[staged.slot] = Pending{*scan.key,       staged.id,       staged.oldEntry,
                                    staged.oldChain, staged.newChain, staged.formerContent,
                                    staged.newFile};
    return staged;
  } catch (...) {
    // What reached the disk is unknown, so the FAT is read afresh next time.
    forgetFat();
    throw;
  }
}

uint64_t Volume::sectorStart(uint64_t slot) const {
  return base_ + (slot - base_) / bytesPerSector_ * bytesPerSector_;
}

std::vector<uint8_t> Volume::entrySector(uint64_t slot) {
  std::vector<uint8_t> sector(bytesPerSector_);
  device_.read(sectorStart(slot), sector);
  return sector;
}

void Volume::writeEntry(uint64_t slot, const std::array<uint8_t, 32>& bytes) {
  std::vector<uint8_t> sector = entrySector(slot);
  std::memcpy(sector.data() + (slot - sectorStart(slot)), bytes.data(), entrySize);
  device_.write(sectorStart(slot), sector);
}

bool Volume::slotHolds(uint64_t slot, const std::array<uint8_t, 32>& bytes, bool orFree) {
  std::vector<uint8_t> sector = entrySector(slot);
  const uint8_t* entry = sector.data() + (slot - sectorStart(slot));
  if (orFree) return entry[0] == 0x00 || entry[0] == 0xE5;
  return std::memcmp(entry, bytes.data(), entrySize) == 0;
}

bool Volume::chainIntact(const std::vector<uint32_t>& chain) {
  for (size_t i = 0; i < chain.size(); ++i) {
    uint32_t value = fatEntry(chain[i]);
    if (i + 1 < chain.size() ? value != chain[i + 1] : !isEnd(value)) return false;
  }
  return true;
}

void Volume::switchEntry(Staged& staged) {
  if (superseded_.count(staged.id) != 0) return;
  try {
    // Between staging and now the dialogue may have waited: the slot must still hold what
    // staging read, the old chain the old file's and the new chain ours, or some other program
    // has written here and the switch would lose its file.
    forgetFat();
    if (!slotHolds(staged.slot, staged.oldEntry, staged.newFile) || !chainIntact(staged.oldChain) ||
        !chainIntact(staged.newChain))
      fail(code::permissionDenied, std::string(imageChanged));
    // The one entry switched to the new chain: a single sector write.
    writeEntry(staged.slot, staged.newEntry);
    staged.switched = true;
    pending_.erase(staged.slot);
    // Checkers count clusters that no entry owns as free, so from the switch on the count is
    // what it will be once the old chain is freed.
    updateFsInfo(staged.newChain.size(), staged.oldChain.size());
    device_.sync();
  } catch (...) {
    // A switch that failed leaves the slot to whoever tries next.
    if (!staged.switched) pending_.erase(staged.slot);
    forgetFat();
    throw;
  }
}

void Volume::releaseOld(Staged& staged) {
  if (superseded_.count(staged.id) != 0) return;
  try {
    forgetFat();
    // Clusters that are no longer the old file's belong to someone else now: they stay.
    if (!slotHolds(staged.slot, staged.newEntry, false) || !chainIntact(staged.oldChain)) {
      staged.oldChain.clear();
      return;
    }
    for (uint32_t cluster : staged.oldChain) setFatEntry(cluster, 0);
    if (!staged.oldChain.empty()) {
      flushFat();
      device_.sync();
    }
    staged.oldChain.clear();
  } catch (...) {
    forgetFat();
    throw;
  }
}

void Volume::switchBack(Staged& staged) {
  if (superseded_.count(staged.id) != 0) return;
  if (!staged.switched) pending_.erase(staged.slot);
  bool wasSwitched = staged.switched;
  try {
    forgetFat();
    if (staged.switched) {
      // An entry some other program has written since is theirs, not ours to take back.
      if (!slotHolds(staged.slot, staged.newEntry, false))
        fail(code::permissionDenied, std::string(imageChanged));
      writeEntry(staged.slot, staged.oldEntry);
      updateFsInfo(staged.oldChain.size(), staged.newChain.size());
      device_.sync();
      staged.switched = false;
    }
    // Never switched, the new chain may since have been taken over by a check of the disk that
    // found it owned by no entry and made a file of it: then it is that file's.
    if (!staged.newChain.empty() && chainIntact(staged.newChain) &&
        (wasSwitched || !claimedElsewhere(staged.newChain, 0))) {
      for (uint32_t cluster : staged.newChain) setFatEntry(cluster, 0);
      flushFat();
      device_.sync();
      // Free again, the clusters can take their old bytes back without risk to any file: a run
      // that is taken back then leaves no trace in the image, not even in its free space.
      if (staged.formerContent.size() == staged.newChain.size() * size_t{clusterSize()})
        writeClusters(staged.newChain, staged.formerContent);
    }
    staged.newChain.clear();
    staged.formerContent.clear();
  } catch (...) {
    forgetFat();
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Cross-links

bool Volume::claimedElsewhere(const std::vector<uint32_t>& chain, uint64_t ownSlot) {
  // A whole walk of the tree reads every directory and chain: affordable on a floppy or a small
  // hard disk, where cross-links left by old tools are most often met.
  if (chain.empty() || uint64_t{totalSectors_} * bytesPerSector_ > crossLinkCheckLimit)
    return false;
  std::vector<uint32_t> own = chain;
  std::sort(own.begin(), own.end());
  auto owned = [&](uint32_t cluster) {
    return std::binary_search(own.begin(), own.end(), cluster);
  };
  // Follows a chain as far as it is sound; a damaged chain of another file is not this write's
  // business unless it reaches one of ours.
  auto claims = [&](uint32_t first) {
    uint32_t cluster = first;
    for (uint32_t steps = 0; steps < clusterCount_ && cluster >= 2 && cluster <= maxCluster();
         ++steps) {
      if (owned(cluster)) return true;
      uint32_t value = fatEntry(cluster);
      if (isEnd(value)) break;
      cluster = value;
    }
    return false;
  };
  std::vector<Directory> pending{root()};
  std::set<uint32_t> seen;
  if (type_ == FatType::fat32 && claims(rootCluster_)) return true;
  std::vector<uint8_t> block;
  while (!pending.empty()) {
    Directory directory = pending.back();
    pending.pop_back();
    std::vector<uint64_t> offsets;
    if (directory.fixedRoot) {
      block.resize(size_t{rootSectors_} * bytesPerSector_);
      offsets.push_back(
          sectorOffset(uint64_t{reservedSectors_} + uint64_t{fatCount_} * fatSectors_));
      block.resize(std::min<size_t>(block.size(), size_t{rootEntries_} * entrySize));
    } else {
      if (!seen.insert(directory.cluster).second) continue;
      for (uint32_t cluster : directoryChain(directory.cluster))
        offsets.push_back(clusterOffset(cluster));
      block.resize(clusterSize());
    }
    for (uint64_t offset : offsets) {
      device_.read(offset, block);
      for (size_t at = 0; at < block.size(); at += entrySize) {
        const uint8_t* entry = block.data() + at;
        if (entry[0] == 0x00) break;
        if (passedOver(entry) || entry[0] == '.' || offset + at == ownSlot) continue;
        uint32_t first = le16(entry + 26);
        if (type_ == FatType::fat32) first |= uint32_t{le16(entry + 20)} << 16;
        if (first == 0) continue;
        if (claims(first)) return true;
        if ((entry[11] & attribute::directory) != 0 && first >= 2 && first <= maxCluster()) {
          Directory below;
          below.cluster = first;
          pending.push_back(below);
        }
      }
    }
  }
  return false;
}

}  // namespace zd::fat
