#include "fat/table.h"

#include <gtest/gtest.h>

#include <vector>

#include "fat/block_device.h"
#include "testsupport/devices.h"

namespace zd::fat {
namespace {

// Two copies of a table starting at sector 1.
TableLayout layoutOf(FatType type, uint32_t sectors) {
  TableLayout layout;
  layout.type = type;
  layout.firstCopy = 512;
  layout.sectorsPerCopy = sectors;
  return layout;
}

struct Width {
  FatType type;
  uint32_t ours;    // the cluster the table sets
  uint32_t theirs;  // one sharing its sector (for FAT12 its byte), set by another program
};

class TableMerge : public ::testing::TestWithParam<Width> {};

// What another program wrote into the table after it was read survives a flush; the entries set
// land in both copies; the FAT32 top bits are the disk's.
TEST_P(TableMerge, WritesOnlyTheEntriesItSet) {
  const Width width = GetParam();
  TableLayout layout = layoutOf(width.type, 4);
  MemoryDevice device(std::vector<uint8_t>(512 * 9, 0));
  Table table(device, layout);
  EXPECT_EQ(table.get(width.ours), 0u);
  EXPECT_EQ(table.get(width.theirs), 0u);

  // The other program, through its own table, in both copies.
  {
    MemoryDevice& other = device;
    Table theirs(other, layout);
    theirs.set(width.theirs, 0x123);
    if (width.type == FatType::fat32) {
      // And a reserved top bit of our entry.
      std::vector<uint8_t> byte{0x10};
      for (uint64_t copy : {0, 1}) other.write(512 + copy * 2048 + width.ours * 4 + 3, byte);
    }
    theirs.flush();
  }
  table.set(width.ours, 0x456);
  table.flush();
  for (uint32_t copy : {0u, 1u}) {
    TableLayout read = layout;
    read.active = copy;
    Table fresh(device, read);
    EXPECT_EQ(fresh.get(width.ours), 0x456u) << copy;
    EXPECT_EQ(fresh.get(width.theirs), 0x123u) << copy;
  }
  if (width.type == FatType::fat32) {
    EXPECT_EQ(device.bytes()[512 + width.ours * 4 + 3], 0x10);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, TableMerge,
                         ::testing::Values(Width{FatType::fat12, 3, 2}, Width{FatType::fat12, 2, 3},
                                           Width{FatType::fat16, 5, 6},
                                           Width{FatType::fat32, 9, 10}));

// A walk over a table of 8 MiB keeps a few hundred KiB of it, and what it changed.
TEST(Table, KeepsABoundedPartOfALargeTable) {
  constexpr uint32_t sectors = 16384;
  MemoryDevice device(std::vector<uint8_t>(512 + size_t{sectors} * 512, 0));
  TableLayout layout = layoutOf(FatType::fat32, sectors);
  layout.copies = 1;
  Table table(device, layout);
  uint32_t clusters = sectors * 128;
  table.set(7, 99);
  for (uint32_t cluster = 2; cluster < clusters; ++cluster) {
    ASSERT_EQ(table.get(cluster), cluster == 7 ? 99u : 0u);
    ASSERT_LE(table.sectorsKept() * 512, Table::cleanLimit + 1024);
  }
  table.set(clusters - 1, 5);
  table.flush();
  Table fresh(device, layout);
  EXPECT_EQ(fresh.get(7), 99u);
  EXPECT_EQ(fresh.get(clusters - 1), 5u);
}

}  // namespace
}  // namespace zd::fat
