/*
 * Builds a disk image with one primary partition and two logical drives, using sfdisk, mkfs.fat
 * and mcopy, and checks that a volume opened by partition number reaches the right drive. One test
 * reads and writes the intact image, with mtype as an independent reader. The parameterised one
 * loads the same image into memory, damages its partition tables and expects a media error with
 * the bytes unchanged.
 */
#include "fat/partitions.h"

#include <gtest/gtest.h>

#include <functional>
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

constexpr uint64_t sector = 512;
// Where sfdisk is told to put them: a primary partition, then logical drives 5 and 6 inside an
// extended partition from sector 8192 on.
constexpr uint64_t primaryStart = 2048, extendedStart = 8192, fifthStart = 10240,
                   sixthStart = 20480;

class LogicalDrives : public testing::ImageTest {
 protected:
  fs::path makeDisk() {
    fs::path image = dir / "disk.img";
    std::string path = testing::shellWord(image.string());
    ok("truncate -s 32M " + path);
    // The extended partition is given no size, so it takes the rest of the 65536 sectors, at most
    // 57344 from sector 8192 on.
    ok("printf 'label: dos\\nstart=2048, size=6144, type=6\\nstart=8192, type=5\\n"
       "start=10240, size=8192, type=6\\nstart=20480, size=8192, type=6\\n' | " +
       tool("sfdisk") + " -q " + path);
    // mkfs.fat takes its offset in sectors but its size in KiB: 3072 KiB are the primary
    // partition's 6144 sectors.
    for (auto [start, kib] :
         {std::pair{primaryStart, 3072}, {fifthStart, 4096}, {sixthStart, 4096}})
      ok(tool("mkfs.fat") + " --offset " + std::to_string(start) + " " + path + " " +
         std::to_string(kib));
    // Offsets are in bytes here. Each drive gets a different file, so opening the wrong one cannot
    // pass.
    mcopy(image, pattern(700, 1), "ONE.TXT", primaryStart * sector);
    mcopy(image, pattern(5000, 5), "FIVE.TXT", fifthStart * sector);
    mcopy(image, pattern(6000, 6), "SIX.TXT", sixthStart * sector);
    return image;
  }
};

TEST_F(LogicalDrives, AreNumberedFromFiveInTheChainsOrder) {
  ZD_NEED_TOOLS("sfdisk", "mkfs.fat", "mcopy", "mtype", "truncate");
  fs::path image = makeDisk();
  {
    auto device = openImage(image.string(), false);
    EXPECT_EQ(Volume::open(*device, 1).readFile("ONE.TXT"), pattern(700, 1));
    EXPECT_EQ(Volume::open(*device, 5).readFile("FIVE.TXT"), pattern(5000, 5));
    Volume sixth = Volume::open(*device, 6);
    EXPECT_EQ(sixth.readFile("SIX.TXT"), pattern(6000, 6));
    sixth.replaceFile("", "KV.DEF", pattern(3000, 7), 0);
    for (int absent : {2, 3, 7, 0})  // the extended partition itself is no drive
      EXPECT_EQ(failureOf([&] { Volume::open(*device, absent); }), code::mediaError) << absent;
  }
  EXPECT_EQ(mtype(image, "KV.DEF", sixthStart * sector), pattern(3000, 7));
  EXPECT_EQ(mtype(image, "FIVE.TXT", fifthStart * sector), pattern(5000, 5));
  // The write to drive 6 must not show up in its neighbour.
  EXPECT_EQ(mtype(image, "KV.DEF", fifthStart * sector), std::nullopt);
}

struct ChainDamage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  // Drive 6 can be found only through the first record's link, so opening it exercises the chain.
  int partition = 6;  // the drive opened
};

void put32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The first extended boot record's link to the next one.
constexpr uint64_t firstLink = extendedStart * sector + 0x1CE;

// Listed by name, not as raw bytes.
void PrintTo(const ChainDamage& damage, std::ostream* out) {
  *out << damage.name;
}

// In a 16-byte table entry the type is at 4, the start at 8 and the length at 12. Links count from
// the start of the extended partition, so 0 leads back to the first record and 60000 lies beyond
// its 57344 sectors.
const ChainDamage chainDamages[] = {
    {"LinkToItself", [](auto& b) { put32(b, firstLink + 8, 0); }},
    {"LinkBackwards",
     [](auto& b) {
       // The second record points back at the first.
       uint64_t second = extendedStart + (b[firstLink + 8] | b[firstLink + 9] << 8);
       // The second record ends the intact chain, so its link needs a type as well as a start.
       // Drive 6 is found before that link matters; asking for 7 makes the reader follow it.
       put32(b, second * sector + 0x1CE + 8, 0);
       b[second * sector + 0x1CE + 4] = 0x05;
     },
     7},
    {"LinkOutsideTheExtendedPartition", [](auto& b) { put32(b, firstLink + 8, 60000); }},
    {"LogicalDriveOutsideIt",
     [](auto& b) { put32(b, extendedStart * sector + 0x1BE + 12, 90000); }},
    {"RecordWithoutSignature", [](auto& b) { b[extendedStart * sector + 510] = 0; }},
    {"ExtendedPartitionPastTheImage", [](auto& b) { put32(b, 0x1BE + 16 + 12, 1000000); }},
};

class DamagedChain : public LogicalDrives, public ::testing::WithParamInterface<ChainDamage> {};

TEST_P(DamagedChain, IsAMediaErrorAndWritesNothing) {
  ZD_NEED_TOOLS("sfdisk", "mkfs.fat", "mcopy", "truncate");
  fs::path image = makeDisk();
  std::vector<uint8_t> bytes = testing::readBytes(image);
  GetParam().damage(bytes);
  MemoryDevice device(bytes);
  EXPECT_EQ(failureOf([&] {
              Volume volume = Volume::open(device, GetParam().partition);
              volume.replaceFile("", "KV.DEF", pattern(100, 1), 0);
            }),
            code::mediaError);
  EXPECT_TRUE(device.bytes() == bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedChain, ::testing::ValuesIn(chainDamages),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zd::fat
