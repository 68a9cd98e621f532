#include "fat/iso9660.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

class CdImage : public testing::ImageTest, public ::testing::WithParamInterface<int> {
 protected:
  // A CD image made by genisoimage at the interchange level given, of a folder with files at
  // the top and in a subdirectory.
  fs::path make() {
    fs::path tree = dir / "tree";
    fs::create_directories(tree / "kv" / "deeper");
    testing::writeBytes(tree / "KVPR01AB.OVR", pattern(10000, 1));
    testing::writeBytes(tree / "empty.txt", {});
    testing::writeBytes(tree / "NOEXT", pattern(5, 2));
    testing::writeBytes(tree / "kv" / "deeper" / "KV.DEF", pattern(3000, 3));
    if (GetParam() == 2) testing::writeBytes(tree / "LONGER_NAME_OF_L2.TXT", pattern(100, 4));
    fs::path image = dir / "support.iso";
    ok(tool("genisoimage") + " -quiet -iso-level " + std::to_string(GetParam()) + " -o " +
       testing::shellWord(image.string()) + " " + testing::shellWord(tree.string()));
    return image;
  }
};

TEST_P(CdImage, IsAReadOnlyDrive) {
  ZD_NEED_TOOLS("genisoimage");
  fs::path image = make();
  const auto before = testing::readBytes(image);
  {
    auto device = openImage(image.string(), false);
    ASSERT_TRUE(device->writable());
    Volume volume = Volume::open(*device);
    EXPECT_EQ(volume.readFile("\\kvpr01ab.ovr"), pattern(10000, 1));
    EXPECT_EQ(volume.readFile("KV\\DEEPER\\KV.DEF"), pattern(3000, 3));
    EXPECT_EQ(volume.readFile("kv/deeper/../deeper/./kv.def"), pattern(3000, 3));
    EXPECT_EQ(volume.readFile("EMPTY.TXT"), std::vector<uint8_t>{});
    EXPECT_EQ(volume.readFile("NOEXT"), pattern(5, 2));
    if (GetParam() == 2) {
      EXPECT_EQ(volume.readFile("longer_name_of_l2.txt"), pattern(100, 4));
    }
    EXPECT_TRUE(volume.lookup("KV").directory);
    EXPECT_EQ(volume.lookup("KV\\DEEPER\\KV.DEF").size, 3000u);
    EXPECT_FALSE(volume.lookup("NOPE.TXT").exists);
    EXPECT_EQ(failureOf([&] { volume.readFile("NOPE.TXT"); }), code::fileNotFound);
    EXPECT_EQ(failureOf([&] { volume.readFile("KV"); }), code::pathAccess);
    EXPECT_EQ(failureOf([&] { volume.lookup("NOPE\\KV.DEF"); }), code::pathNotFound);
    EXPECT_EQ(failureOf([&] { volume.lookup("\\..\\KV.DEF"); }), code::pathNotFound);
    for (const char* name : {"KVPR01AB.OVR", "NEW.TXT"}) {
      EXPECT_EQ(failureOf([&] { volume.checkReplaceable({}, name); }), code::permissionDenied);
      EXPECT_EQ(failureOf([&] { volume.replaceFile("", name, pattern(10, 5), 0); }),
                code::permissionDenied);
    }
  }
  EXPECT_TRUE(testing::readBytes(image) == before);
}

INSTANTIATE_TEST_SUITE_P(Levels, CdImage, ::testing::Values(1, 2));

// A descriptor whose directory records do not hold together is a media error, in bounded time.
TEST(CdImageDamage, RecordsOutOfShapeAreAMediaError) {
  std::vector<uint8_t> bytes(40 * 2048, 0);
  uint8_t* descriptor = bytes.data() + 16 * 2048;
  descriptor[0] = 1;
  std::copy_n("CD001", 5, descriptor + 1);
  descriptor[129] = 0x08;  // 2048-byte blocks
  uint8_t* root = descriptor + 156;
  root[2] = 20;     // the root directory in block 20
  root[11] = 0x08;  // of 2048 bytes
  uint8_t* record = bytes.data() + 20 * 2048;
  record[0] = 40;
  record[32] = 200;  // a name longer than the record
  MemoryDevice device(bytes);
  Volume volume = Volume::open(device);
  EXPECT_EQ(failureOf([&] { volume.lookup("KV.DEF"); }), code::mediaError);
  record[0] = 20;  // a record shorter than its fixed part
  EXPECT_EQ(failureOf([&] { volume.lookup("KV.DEF"); }), code::mediaError);
}

// A file whose recorded size the image cannot hold is damage, refused before its content would
// take memory (4 GiB here).
TEST(CdImageDamage, AFileLargerThanTheImageIsAMediaError) {
  std::vector<uint8_t> bytes(40 * 2048, 0);
  uint8_t* descriptor = bytes.data() + 16 * 2048;
  descriptor[0] = 1;
  std::copy_n("CD001", 5, descriptor + 1);
  descriptor[129] = 0x08;
  uint8_t* root = descriptor + 156;
  root[2] = 20;
  root[11] = 0x08;
  uint8_t* record = bytes.data() + 20 * 2048;
  const std::string name = "KV.DEF;1";
  record[0] = static_cast<uint8_t>(33 + name.size() + 1);
  record[2] = 21;                     // the content in block 21
  std::fill_n(record + 10, 4, 0xFF);  // of 4 GiB less one byte
  record[32] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record + 33);
  MemoryDevice image(bytes);
  CountingDevice device(image);
  Volume volume = Volume::open(device);
  EXPECT_EQ(failureOf([&] { (void)volume.readFile("KV.DEF"); }), code::mediaError);
  EXPECT_LT(device.bytesRead(), uint64_t{1} << 20);  // no read of the size the record claims
}

}  // namespace
}  // namespace zd::fat
