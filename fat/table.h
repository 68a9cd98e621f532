#pragma once
// The allocation table of a FAT volume, read a sector at a time as entries are asked for and
// written back entry by entry: a flush re-reads each changed sector of every copy and changes in
// it only the bits of the entries that were set, so that whatever another program wrote into the
// table meanwhile (an emulator, mtools) survives. Memory stays bounded whatever the volume's
// size: sectors only read are dropped once more than a few hundred KiB of them are kept; changed
// ones are kept until the flush.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fat/block_device.h"

namespace zd::fat {

enum class FatType { fat12, fat16, fat32 };

struct TableLayout {
  FatType type = FatType::fat12;
  uint64_t firstCopy = 0;  // byte offset of the first copy on the device
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCopy = 0;
  uint32_t copies = 2;
  uint32_t active = 0;   // the copy read
  bool mirrored = true;  // whether every copy is written, or only the active one
};

class Table {
 public:
  // Sectors only read that are kept at most, in bytes.
  static constexpr size_t cleanLimit = 256 * 1024;

  Table(BlockDevice& device, TableLayout layout) : device_(device), layout_(layout) {}

  // An entry's value (for FAT32 without its four reserved top bits).
  uint32_t get(uint32_t cluster);
  // Sets an entry; the FAT32 top bits stay as the disk has them.
  void set(uint32_t cluster, uint32_t value);
  // Writes the changed entries into every copy written (see above), one copy after the other.
  void flush();
  // Drops everything kept, changes not flushed included: the next get reads the disk afresh.
  void forget();
  size_t sectorsKept() const { return sectors_.size(); }

 private:
  struct Sector {
    std::vector<uint8_t> data;
    std::vector<uint8_t> changed;  // the bits set since the last flush; empty while clean
  };
  Sector& sector(uint32_t number);
  uint8_t byte(uint64_t index);
  void setByte(uint64_t index, uint8_t value, uint8_t bits);

  BlockDevice& device_;
  TableLayout layout_;
  std::unordered_map<uint32_t, Sector> sectors_;
  size_t changedSectors_ = 0;
  uint32_t lastNumber_ = 0;
  Sector* last_ = nullptr;
};

}  // namespace zd::fat
