#include "dos/block_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "dos/fat_test_support.h"

namespace zd::fat {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;

class BlockDevices : public testing::ImageTest {};

TEST_F(BlockDevices, OnlyARegularFileIsAnImage) {
  fs::path image = dir / "disk.img";
  testing::writeBytes(image, testing::pattern(4096, 1));
  fs::create_symlink(image, dir / "link.img");
  ASSERT_EQ(::mkfifo((dir / "fifo.img").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");

  EXPECT_TRUE(openImage(image.string(), false)->writable());
  EXPECT_EQ(openImage((dir / "link.img").string(), false)->size(), 4096u);
  // A FIFO is never opened: the open would wait for a writer.
  EXPECT_EQ(failureOf([&] { openImage((dir / "fifo.img").string(), false); }), code::fileNotFound);
  EXPECT_EQ(failureOf([&] { openImage((dir / "folder").string(), false); }), code::fileNotFound);
  EXPECT_EQ(failureOf([&] { openImage((dir / "none.img").string(), false); }), code::fileNotFound);
  EXPECT_EQ(failureOf([&] { openImage((image / "x").string(), false); }), code::pathNotFound);
  EXPECT_EQ(failureOf([&] { openImage("/dev/null", false); }), code::fileNotFound);
}

TEST_F(BlockDevices, ReadOnlyImagesRefuseEveryWrite) {
  fs::path image = dir / "disk.img";
  const auto bytes = testing::pattern(2048, 2);
  testing::writeBytes(image, bytes);
  std::vector<uint8_t> one(512, 0xAA);
  {
    auto mounted = openImage(image.string(), true);  // a read-only mount
    EXPECT_FALSE(mounted->writable());
    EXPECT_EQ(failureOf([&] { mounted->write(0, one); }), code::permissionDenied);
  }
  fs::permissions(image, fs::perms(0444));  // no write bits: refused even to root
  auto device = openImage(image.string(), false);
  EXPECT_FALSE(device->writable());
  EXPECT_EQ(failureOf([&] { device->write(512, one); }), code::permissionDenied);
  std::vector<uint8_t> back(2048);
  device->read(0, back);
  EXPECT_EQ(back, bytes);
}

TEST_F(BlockDevices, ReadsAndWritesStayInsideTheImage) {
  fs::path image = dir / "disk.img";
  testing::writeBytes(image, std::vector<uint8_t>(1024, 0));
  auto device = openImage(image.string(), false);
  std::vector<uint8_t> some(100, 7);
  device->write(924, some);
  device->sync();
  std::vector<uint8_t> back(100);
  device->read(924, back);
  EXPECT_EQ(back, some);
  EXPECT_EQ(failureOf([&] { device->read(925, back); }), code::mediaError);
  EXPECT_EQ(failureOf([&] { device->read(uint64_t{1} << 63, back); }), code::mediaError);
  EXPECT_EQ(failureOf([&] { device->write(925, some); }), code::mediaError);
  EXPECT_EQ(fs::file_size(image), 1024u);

  MemoryDevice memory(std::vector<uint8_t>(1024, 0));
  EXPECT_EQ(failureOf([&] { memory.read(1000, back); }), code::mediaError);
  EXPECT_EQ(failureOf([&] { memory.write(1000, some); }), code::mediaError);
}

TEST(BlockCounting, FailsOrStopsAtThePlannedWriteOrSync) {
  MemoryDevice memory(std::vector<uint8_t>(1024, 0));
  CountingDevice device(memory);
  std::vector<uint8_t> ones(16, 1), twos(16, 2);
  device.failAt(2, code::diskFull);
  device.write(0, ones);
  EXPECT_EQ(failureOf([&] { device.sync(); }), code::diskFull);
  device.write(16, ones);  // only the planned one fails
  EXPECT_EQ(device.events(), 3);

  device.stopAt(1);
  EXPECT_THROW(device.write(0, twos), DeviceStopped);
  EXPECT_EQ(memory.bytes()[0], 1) << "a stopped write leaves the device as it was";
  EXPECT_EQ(memory.bytes()[16], 1);
  std::vector<uint8_t> back(32);
  device.read(0, back);
  EXPECT_EQ(device.reads(), 1);
  EXPECT_EQ(device.bytesRead(), 32u);
  EXPECT_EQ(device.writes(), 3);
  EXPECT_EQ(device.syncs(), 1);
}

}  // namespace
}  // namespace zd::fat
