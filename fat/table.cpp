/*
 * Keeps sectors of the active table copy in memory, keyed by their number within the copy, and
 * packs entries of 12, 16 or 32 bits into them. get and set reach the bytes through byte and
 * setByte, which load sectors on demand through sector. A set is visible to get at once but
 * reaches the device only through flush; the cluster passed must be one the table covers.
 */
#include "fat/table.h"

#include <set>

namespace zd::fat {

namespace {
constexpr uint32_t fat32Mask = 0x0FFFFFFF;
}

// The reference is good only until the next call, which may drop clean sectors; byte and setByte
// finish with it before that.
Table::Sector& Table::sector(uint32_t number) {
  if (last_ != nullptr && lastNumber_ == number) return *last_;
  auto found = sectors_.find(number);
  if (found == sectors_.end()) {
    // A scan of a whole large table passes each sector once: dropping every clean sector at the
    // bound costs one read of each again at most, and keeps memory flat.
    if ((sectors_.size() - changedSectors_) * layout_.bytesPerSector >= cleanLimit) {
      // With 512-byte sectors this happens once 512 clean ones are held. Changed sectors must
      // stay, as their new bits exist nowhere else.
      for (auto at = sectors_.begin(); at != sectors_.end();)
        at = at->second.changed.empty() ? sectors_.erase(at) : std::next(at);
    }
    // Read before it is inserted, so a read that throws leaves no empty sector behind in the map.
    Sector fresh;
    fresh.data.resize(layout_.bytesPerSector);
    device_.read(layout_.firstCopy + (uint64_t{layout_.active} * layout_.sectorsPerCopy + number) *
                                         layout_.bytesPerSector,
                 fresh.data);
    found = sectors_.emplace(number, std::move(fresh)).first;
  }
  lastNumber_ = number;
  last_ = &found->second;
  return *last_;
}

uint8_t Table::byte(uint64_t index) {
  return sector(static_cast<uint32_t>(index / layout_.bytesPerSector))
      .data[index % layout_.bytesPerSector];
}

// Only the positions set in bits are taken from value. The mask vector is allocated at the first
// change, which also counts the sector as changed exactly once.
void Table::setByte(uint64_t index, uint8_t value, uint8_t bits) {
  Sector& s = sector(static_cast<uint32_t>(index / layout_.bytesPerSector));
  size_t at = index % layout_.bytesPerSector;
  if (s.changed.empty()) {
    s.changed.assign(layout_.bytesPerSector, 0);
    ++changedSectors_;
  }
  s.data[at] = static_cast<uint8_t>((s.data[at] & ~bits) | (value & bits));
  s.changed[at] |= bits;
}

uint32_t Table::get(uint32_t cluster) {
  switch (layout_.type) {
    case FatType::fat12: {
      // Two entries share three bytes, and one may straddle sectors: cluster 341 starts at 341 +
      // 170 = 511, so its bytes are fetched separately.
      uint64_t index = uint64_t{cluster} + cluster / 2;
      uint32_t pair = byte(index) | byte(index + 1) << 8;
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::fat16: {
      uint64_t index = uint64_t{cluster} * 2;
      return byte(index) | byte(index + 1) << 8;
    }
    case FatType::fat32:
      break;
  }
  uint64_t index = uint64_t{cluster} * 4;
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | byte(index + i);
  return value & fat32Mask;
}

void Table::set(uint32_t cluster, uint32_t value) {
  switch (layout_.type) {
    case FatType::fat12: {
      uint64_t index = uint64_t{cluster} + cluster / 2;
      if ((cluster & 1) != 0) {
        // Setting cluster 3 to 0x456 puts 0x6 into the high half of byte 4 and 0x45 into byte 5;
        // the low half of byte 4 belongs to cluster 2.
        setByte(index, static_cast<uint8_t>(value << 4), 0xF0);
        setByte(index + 1, static_cast<uint8_t>(value >> 4), 0xFF);
      } else {
        setByte(index, static_cast<uint8_t>(value), 0xFF);
        setByte(index + 1, static_cast<uint8_t>(value >> 8), 0x0F);
      }
      return;
    }
    case FatType::fat16: {
      uint64_t index = uint64_t{cluster} * 2;
      setByte(index, static_cast<uint8_t>(value), 0xFF);
      setByte(index + 1, static_cast<uint8_t>(value >> 8), 0xFF);
      return;
    }
    case FatType::fat32:
      break;
  }
  // The top four bits belong to no cluster number: they are never among the bits changed.
  uint64_t index = uint64_t{cluster} * 4;
  for (int i = 0; i < 4; ++i)
    setByte(index + i, static_cast<uint8_t>(value >> (8 * i)), i == 3 ? 0x0F : 0xFF);
}

void Table::flush() {
  if (changedSectors_ == 0) return;
  // Sorted, so that neighbouring sectors can be joined: 3, 4, 5 and 9 become the runs 3 to 5 and
  // 9, each with one read and one write.
  std::set<uint32_t> numbers;
  for (const auto& [number, s] : sectors_)
    if (!s.changed.empty()) numbers.insert(number);
  uint32_t size = layout_.bytesPerSector;
  for (uint32_t copy = 0; copy < layout_.copies; ++copy) {
    if (!layout_.mirrored && copy != layout_.active) continue;
    uint64_t copyStart = layout_.firstCopy + uint64_t{copy} * layout_.sectorsPerCopy * size;
    for (auto at = numbers.begin(); at != numbers.end();) {
      uint32_t first = *at;
      uint32_t last = first;
      for (++at; at != numbers.end() && *at == last + 1; ++at) last = *at;
      std::vector<uint8_t> run(size_t{last - first + 1} * size);
      device_.read(copyStart + uint64_t{first} * size, run);
      for (uint32_t number = first; number <= last; ++number) {
        Sector& s = sectors_.at(number);
        uint8_t* disk = run.data() + size_t{number - first} * size;
        for (size_t i = 0; i < size; ++i)
          disk[i] = static_cast<uint8_t>((disk[i] & ~s.changed[i]) | (s.data[i] & s.changed[i]));
        // Takes in what others wrote to the active copy. The set bits keep their values, so the
        // copies still to come merge correctly.
        if (copy == layout_.active) std::copy(disk, disk + size, s.data.begin());
      }
      device_.write(copyStart + uint64_t{first} * size, run);
    }
  }
  // Cleared only after the last copy: if a read or write throws earlier, the marks remain and the
  // next flush repeats the changes in each copy it writes.
  for (uint32_t number : numbers) sectors_.at(number).changed = {};
  changedSectors_ = 0;
}

void Table::forget() {
  sectors_.clear();
  changedSectors_ = 0;
  // The pointer leads into the map just cleared; null also makes lastNumber_ irrelevant.
  last_ = nullptr;
}

}  // namespace zd::fat
