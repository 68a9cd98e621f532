#include "fat/boot_sector.h"

#include <gtest/gtest.h>

#include <vector>

#include "fat/block_device.h"
#include "fat/volume.h"
#include "testsupport/devices.h"
#include "testsupport/fat_fixtures.h"

namespace zd::fat {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using testing::pattern;

// A field of the parameter block set to a value no sound disk has, or the FAT copies of a disk
// without a block made to disagree.
struct Damage {
  const char* name;
  size_t offset;
  std::vector<uint8_t> bytes;
};

const Damage damages[] = {
    {"BytesPerSectorZero", 11, {0x00, 0x00}},    {"BytesPerSector256", 11, {0x00, 0x01}},
    {"BytesPerSector8192", 11, {0x00, 0x20}},    {"BytesPerSector1536", 11, {0x00, 0x06}},
    {"SectorsPerClusterZero", 13, {0}},          {"SectorsPerClusterThree", 13, {3}},
    {"ClusterOf128KiB", 11, {0x00, 0x10, 0x20}}, {"NoFat", 16, {0}},
    {"NoReservedSector", 14, {0x00, 0x00}},      {"RootNotWholeSectors", 17, {225, 0}},
    {"VolumeLargerThanImage", 19, {0x41, 0x0B}}, {"NoBlockAndFatCopiesDisagree", 0, {}},
};

// Listed by name, not as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.name;
}

class DamagedParameterBlock : public testing::ImageTest,
                              public ::testing::WithParamInterface<Damage> {};

// A damaged disk is refused before anything is written, however sure a guess would look.
TEST_P(DamagedParameterBlock, IsAMediaErrorAndTheImageStaysAsItWas) {
  ZD_NEED_TOOLS("mkfs.fat", "mcopy");
  fs::path image = dir / "floppy.img";
  ok(tool("mkfs.fat") + " -C " + testing::shellWord(image.string()) + " 1440");
  mcopy(image, pattern(20000, 1), "DATA.BIN");
  mcopy(image, pattern(900, 2), "KV.DEF");
  std::vector<uint8_t> bytes = testing::readBytes(image);
  const Damage& damage = GetParam();
  if (damage.bytes.empty()) {
    std::fill(bytes.begin() + 11, bytes.begin() + 62, 0);
    bytes[512 + 9 * 512 + 100] ^= 0xFF;  // in the second copy
  } else {
    std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + long(damage.offset));
  }
  MemoryDevice device(bytes);
  EXPECT_EQ(failureOf([&] {
              Volume volume = Volume::open(device);
              volume.replaceFile("", "KV.DEF", pattern(3000, 3), 0);
            }),
            code::mediaError);
  EXPECT_TRUE(device.bytes() == bytes);
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedParameterBlock, ::testing::ValuesIn(damages),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ParameterBlock, TellsAbsentFromDamaged) {
  std::vector<uint8_t> sector(512, 0);
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474560), ParameterBlock::absent);
  // The frame of a block (a jump over it, a media byte) with a sector size of 0 is damaged.
  sector[0] = 0xEB;
  sector[2] = 0x90;
  sector[21] = 0xF0;
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474560), ParameterBlock::damaged);
  const uint8_t sound[] = {0x00, 0x02, 1, 1, 0, 2, 0xE0, 0, 0x40, 0x0B, 0xF0, 9, 0};
  std::copy(std::begin(sound), std::end(sound), sector.begin() + 11);
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474560), ParameterBlock::valid);
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474559), ParameterBlock::damaged);
  // 4096-byte sectors: 16 of them a cluster is the largest, 32 one too large.
  sector[12] = 0x10;
  sector[13] = 16;
  sector[17] = 128;  // one sector of root entries
  sector[19] = 100;
  sector[20] = 0;
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474560), ParameterBlock::valid);
  sector[13] = 32;
  EXPECT_EQ(parameterBlockOf(sector.data(), 1474560), ParameterBlock::damaged);
}

}  // namespace
}  // namespace zd::fat
