// A Volume's files: reading them whole, and replacing one by copy-on-write: the new contents
// staged in free clusters, then one entry switched, the old chain released or the switch undone.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "fat/entries.h"
#include "fat/volume.h"

namespace zd::fat {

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

}  // namespace zd::fat
