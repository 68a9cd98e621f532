// A Volume's allocation table: entries and chains, free clusters, the free count kept in FSInfo,
// and the check for cross-links before a chain is freed.

#include <algorithm>
#include <cstring>
#include <utility>

#include "fat/entries.h"
#include "fat/volume.h"

namespace zd::fat {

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
