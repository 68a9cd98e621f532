// A Volume's directories: one pass over the entries of a directory, and paths walked from the
// root.

#include <algorithm>
#include <cstring>
#include <utility>

#include "fat/entries.h"
#include "fat/volume.h"

namespace zd::fat {

// Finds entries by walking paths from the root and reading each directory block by block. A lookup
// by path walks to the parent, then find() turns the last part into an 8.3 key and has the scan
// look for it. The scan stops at the end mark, at a match or at a new file staged under that key,
// and notes the first free slot on its way. Slots are known by their byte offset on the device,
// which is also the key of pending_.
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
      // Where the staged file replaces a live entry, the pass goes on and still reports the old
      // entry as the match.
      if (reserved && scan.key && pending->second.key == *scan.key) {
        scan.pendingSlot = offset + at;
        if (entry[0] == 0x00 || entry[0] == 0xE5) return false;  // a new file, staged before
      }
      if (entry[0] == 0x00 && !reserved) {
        if (!scan.freeSlot) scan.freeSlot = offset + at;
        return false;
      }
      // The end mark is still on disk under a reserved slot, so the pass steps over it: with slot
      // 5 reserved and slot 6 also 0x00, slot 6 becomes the free one.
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
      // Date in the high half and time in the low, so a later moment is a larger number.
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
      // Cuts the last block to the entries left: 20 entries in 512-byte sectors give blocks of 16
      // and 4.
      block.resize(std::min<uint64_t>(bytesPerSector_, entriesLeft * entrySize));
      entriesLeft -= block.size() / entrySize;
      device_.read(offset, block);
      if (!look(offset)) return;
    }
    return;
  }
  std::vector<uint32_t> chain = directoryChain(directory.cluster);
  // The chain holds at least its first cluster, since chainToEnd throws otherwise.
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
      // Goes up by the path walked so far, not by the ".." entry on disk.
      path.pop_back();
      continue;
    }
    Entry entry = find(path.back(), part);
    if (!entry.exists || !entry.directory) fail(code::pathNotFound);
    uint32_t cluster = entry.firstCluster;
    // Checked before the cluster is ever turned into a device offset.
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
    // Here an extent of the ISO image, not a cluster of the FAT.
    entry.firstCluster = found.extent;
    return entry;
  }
  if (parts.empty()) return root().entry;
  const std::string& last = parts.back();
  // These name no entry to search for, so the whole path is walked: "A/.." gives the root's entry.
  if (last.empty() || last == "." || last == "..") return walk(parts).back().entry;
  // A missing parent throws pathNotFound, while a missing last part returns an Entry whose exists
  // is false.
  std::vector<Directory> path = walk(parts.first(parts.size() - 1));
  return find(path.back(), last);
}

}  // namespace zd::fat
