#pragma once
// A FAT file system (FAT12, FAT16 or FAT32) inside a disk image: looking up 8.3 paths, reading
// whole files and replacing files copy-on-write, so that a crash at any point leaves either the
// old or the new file complete (at worst some lost clusters).
//
// The volume reads only what it needs: the boot sector, the FAT sectors it touches (kept once
// read), the directories on its paths and its files; it writes only FAT sectors, data clusters,
// directory sectors and the FAT32 FSInfo sector, whose free count it keeps right. Every failure is
// a FatError with the program's DOS code; a corrupt or truncated image is 72, always found in
// bounded time.
//
// Paths are relative to the root ("\" and "/" separate parts, a leading one is optional, empty
// parts and "." are passed over, ".." goes up and fails with 76 above the root). Each part is
// matched without regard to case against the short 8.3 names; long names are not looked at.
//
// The class is written in parts by concern: finding the file system and its geometry
// (volume.cpp), the allocation table with FSInfo (allocation.cpp), directories
// (directories.cpp) and files with their staging and switch (files.cpp); entries.h holds the
// on-disk forms they share.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fat/block_device.h"
#include "fat/fat_error.h"
#include "fat/iso9660.h"
#include "fat/partitions.h"
#include "fat/table.h"

namespace zd::fat {

namespace attribute {
inline constexpr uint8_t readOnly = 0x01;
inline constexpr uint8_t hidden = 0x02;
inline constexpr uint8_t system = 0x04;
inline constexpr uint8_t volumeLabel = 0x08;
inline constexpr uint8_t directory = 0x10;
inline constexpr uint8_t archive = 0x20;
inline constexpr uint8_t longName = 0x0F;
}  // namespace attribute

// What a lookup found. The root directory exists, is a directory and has no entry of its own.
struct Entry {
  bool exists = false;
  bool directory = false;
  std::string name;  // the short name as stored, "KV.DEF" (empty for the root or a missing one)
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint32_t firstCluster = 0;  // 0 for an empty file
  uint32_t dosDateTime = 0;   // last write: date in the high 16 bits, time in the low 16
  // Byte offset on the device of the 32-byte directory entry, for rewriting it.
  std::optional<uint64_t> entryOffset;
};

// The DOS packed date and time of a moment (year 1980 to 2107, seconds rounded down to even).
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second);

// Splits a DOS path at "\" and "/" into its parts, empty ones included.
std::vector<std::string> splitPath(std::string_view path);

class Volume {
 public:
  // Finds the file system on the device: a raw floppy image (with or without a BIOS parameter
  // block), a partition-less image, or with an MBR partition table the first primary partition
  // of a FAT type, or partition 1 to 4 (5 on: the logical drives) when one is named; or an
  // ISO 9660 file system (a CD image), which is read only: every write of it is 70. Anything
  // unusable is 72. The device must outlive the volume.
  static Volume open(BlockDevice& device, std::optional<int> partition = std::nullopt);

  Volume(Volume&&) = default;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
  Volume& operator=(Volume&&) = delete;
  ~Volume() = default;

  FatType type() const { return type_; }
  uint32_t clusterSize() const { return bytesPerSector_ * sectorsPerCluster_; }
  uint32_t clusterCount() const { return clusterCount_; }

  // The entry a path names; a missing last part gives exists == false, a missing directory on
  // the way (or a file used as one) fails with 76.
  Entry lookup(std::string_view path);
  Entry lookup(std::span<const std::string> parts);

  // The whole content of a regular file: 53 when it is missing, 75 for a directory, 76 for a
  // missing directory on its path, 72 for a chain that does not hold exactly its size.
  std::vector<uint8_t> readFile(std::string_view path);
  std::vector<uint8_t> readFile(const Entry& file);

  // Creates the file name (one 8.3 name, stored in upper case) in the directory, or replaces the
  // file of that name found without regard to case, with bytes and the given last-write date and
  // time. New clusters are written and claimed first, then the entry is switched, then the old
  // chain is freed, with a sync after each step. Refused before anything is written: a missing
  // directory (76), a name that is no valid 8.3 name (64), a directory of that name (75), a
  // read-only file or device (70), a full fixed root directory (67), too few free clusters (61).
  // Returns the new entry.
  Entry replaceFile(std::string_view directoryPath, std::string_view name,
                    std::span<const uint8_t> bytes, uint32_t dosDateTime);
  Entry replaceFile(std::span<const std::string> directoryParts, std::string_view name,
                    std::span<const uint8_t> bytes, uint32_t dosDateTime);

  // replaceFile in its three steps, for a caller that puts several files in place together and
  // may have to take them all back. A staged file's content is on the disk in clusters of its
  // own, claimed in every FAT; the directory still names the old file. switchEntry makes the
  // entry name the new content; then either releaseOld frees the old chain for good, or
  // switchBack restores the old entry and frees the new chain. Between the steps the volume may
  // stage other files, which never take the clusters of one staged before.
  struct Staged {
    uint64_t slot = 0;                   // the byte offset of the directory entry
    std::array<uint8_t, 32> oldEntry{};  // the entry as it was (a free slot for a new file)
    std::array<uint8_t, 32> newEntry{};  // the entry naming the new content
    std::vector<uint32_t> oldChain;      // freed by releaseOld
    std::vector<uint32_t> newChain;      // freed by switchBack
    // What newChain's clusters held while they were free, written back by switchBack: a file
    // taken back before its switch leaves the image byte for byte as it was (a directory grown
    // for it keeps its new cluster).
    std::vector<uint8_t> formerContent;
    bool switched = false;
    bool newFile = false;  // oldEntry stands for a free slot
    uint64_t id = 0;
  };
  Staged stageFile(std::span<const std::string> directoryParts, std::string_view name,
                   std::span<const uint8_t> bytes, uint32_t dosDateTime);
  // Fails as stageFile would, short of the free clusters it needs, and writes nothing.
  void checkReplaceable(std::span<const std::string> directoryParts, std::string_view name);
  void switchEntry(Staged& staged);
  void releaseOld(Staged& staged);
  // After switchEntry or not: the old entry back (a new file's slot free again) and the new
  // chain freed, each synced; then the freed clusters get back what they held before.
  void switchBack(Staged& staged);

 private:
  struct Directory {
    bool fixedRoot = false;  // the root of FAT12 and FAT16, outside the data area
    uint32_t cluster = 0;    // first cluster otherwise
    Entry entry;
  };
  struct Scan;

  explicit Volume(BlockDevice& device) : device_(device) {}
  void setUp(uint64_t base, uint64_t length, const uint8_t* bootSector);
  void setUpAt(const Place& place);
  void makeTable();
  bool setUpDos1(uint64_t length);
  void derive(uint64_t length);

  uint64_t sectorOffset(uint64_t sector) const;
  uint64_t clusterOffset(uint32_t cluster) const;
  uint32_t maxCluster() const { return clusterCount_ + 1; }

  uint64_t sectorStart(uint64_t slot) const;
  std::vector<uint8_t> entrySector(uint64_t slot);
  void writeEntry(uint64_t slot, const std::array<uint8_t, 32>& bytes);
  // Whether the slot holds bytes now (or any free entry, when orFree).
  bool slotHolds(uint64_t slot, const std::array<uint8_t, 32>& bytes, bool orFree);
  // Whether the table still links the chain as it was, its last cluster ending it.
  bool chainIntact(const std::vector<uint32_t>& chain);
  // Whether a directory entry other than the one in ownSlot claims a cluster of chain; false
  // on volumes too large to walk whole.
  bool claimedElsewhere(const std::vector<uint32_t>& chain, uint64_t ownSlot);
  bool refusals(const Directory& directory, Scan& scan, std::string_view name);
  uint32_t fatEntry(uint32_t cluster);
  void setFatEntry(uint32_t cluster, uint32_t value);
  bool isEnd(uint32_t value) const;
  uint32_t endMark() const;
  uint32_t next(uint32_t cluster);
  std::vector<uint32_t> fileChain(uint32_t first, uint32_t size);
  std::vector<uint32_t> chainToEnd(uint32_t first, uint64_t limit);
  std::vector<uint32_t> directoryChain(uint32_t first);
  std::vector<uint32_t> freeClusters(size_t count);
  void flushFat();
  void forgetFat();
  std::vector<uint8_t> readFsInfo();
  void loadFsInfo();
  void updateFsInfo(size_t claimed, size_t released);

  Directory root() const;
  std::vector<Directory> walk(std::span<const std::string> parts);
  void scan(const Directory& directory, Scan& scan);
  Entry find(const Directory& directory, const std::string& part);
  std::vector<uint8_t> readClusters(const std::vector<uint32_t>& clusters);
  void writeClusters(const std::vector<uint32_t>& clusters, std::span<const uint8_t> bytes);

  BlockDevice& device_;
  FatType type_ = FatType::fat12;
  uint64_t base_ = 0;  // byte offset of the volume on the device
  uint32_t bytesPerSector_ = 512;
  uint32_t sectorsPerCluster_ = 1;
  uint32_t reservedSectors_ = 1;
  uint32_t fatCount_ = 2;
  uint32_t fatSectors_ = 0;
  uint32_t rootEntries_ = 0;
  uint32_t totalSectors_ = 0;
  uint32_t rootSectors_ = 0;
  uint32_t firstDataSector_ = 0;
  uint32_t clusterCount_ = 0;
  uint32_t rootCluster_ = 0;
  uint32_t fsInfoSector_ = 0;  // 0: none
  uint32_t activeFat_ = 0;
  bool mirrored_ = true;
  uint32_t nextFree_ = 2;
  // Files staged and not yet switched, by their directory slot, which no other file may take.
  struct Pending {
    std::array<uint8_t, 11> key;
    uint64_t id;
    std::array<uint8_t, 32> oldEntry;
    std::vector<uint32_t> oldChain;
    std::vector<uint32_t> newChain;
    std::vector<uint8_t> formerContent;
    bool newFile;
  };
  std::map<uint64_t, Pending> pending_;
  // Staged files whose place a later file of the same name took: their steps do nothing.
  std::set<uint64_t> superseded_;
  uint64_t nextId_ = 1;

  std::optional<Table> table_;
  // A CD image instead of a FAT volume: looked up and read through it, never written.
  std::optional<IsoVolume> iso_;
};

}  // namespace zd::fat
