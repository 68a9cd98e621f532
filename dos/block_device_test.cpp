#include "dos/block_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "dos/fat_test_support.h"
#include "testsupport/image_file_stops.h"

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

// The whole-run stand-in for a crash: the planned write or sync of any image file and all after
// it never reach the files, whichever image file makes them.
TEST_F(BlockDevices, PlannedStopKeepsWhatWasWrittenBefore) {
  fs::path first = dir / "first.img", second = dir / "second.img";
  testing::writeBytes(first, std::vector<uint8_t>(64, 0));
  testing::writeBytes(second, std::vector<uint8_t>(64, 0));
  // The plan takes the image files opened from then on.
  fat::testing::stopFileDevicesAt(3);
  auto one = openImage(first.string(), false);
  auto other = openImage(second.string(), false);
  std::vector<uint8_t> ones(8, 1), twos(8, 2);
  one->write(0, ones);
  other->sync();
  EXPECT_THROW(other->write(0, twos), DeviceStopped);
  one->write(8, twos);  // the machine is gone: dropped without a word
  other->sync();
  EXPECT_TRUE(fat::testing::fileDevicesStopped());
  EXPECT_EQ(fat::testing::fileDeviceEvents(), 3);
  // Refused writes never reach the file and are not counted.
  EXPECT_EQ(failureOf([&] { one->write(60, ones); }), code::mediaError);
  fat::testing::clearFileDevicePlan();
  auto expected = std::vector<uint8_t>(64, 0);
  std::fill_n(expected.begin(), 8, 1);
  EXPECT_EQ(testing::readBytes(first), expected);
  EXPECT_EQ(testing::readBytes(second), std::vector<uint8_t>(64, 0));

  fat::testing::countFileDeviceEvents();
  one->write(8, twos);
  one->sync();
  EXPECT_EQ(fat::testing::fileDeviceEvents(), 2);
  EXPECT_FALSE(fat::testing::fileDevicesStopped());
  fat::testing::clearFileDevicePlan();
  std::fill_n(expected.begin() + 8, 8, 2);
  EXPECT_EQ(testing::readBytes(first), expected);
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

namespace zd::fat {
namespace {

// Two opens of one image stand for two runs: each open file description has a lock of its own.
TEST_F(BlockDevices, OneWriterAtATime) {
  fs::path image = dir / "disk.img";
  testing::writeBytes(image, testing::pattern(4096, 3));
  auto first = openImage(image.string(), false);
  auto second = openImage(image.string(), false);
  ASSERT_TRUE(first->lockForWriting(std::chrono::milliseconds(0)));
  EXPECT_TRUE(first->lockForWriting(std::chrono::milliseconds(0)));  // held already
  EXPECT_FALSE(second->lockForWriting(std::chrono::milliseconds(50)));

  // Let go while the second waits: it gets the lock without waiting out its bound.
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.reset();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(second->lockForWriting(std::chrono::seconds(20)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ending.join();

  // Closing another descriptor of the file, as any library might, leaves the lock standing.
  int other = ::open(image.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ::close(other);
  auto third = openImage(image.string(), false);
  EXPECT_FALSE(third->lockForWriting(std::chrono::milliseconds(0)));
}

// What the image is (its mode, its file) is what was opened, whatever the path names later.
TEST_F(BlockDevices, TheImageIsWhatWasOpened) {
  fs::path image = dir / "disk.img";
  testing::writeBytes(image, testing::pattern(4096, 4));
  ::chmod(image.c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat(image.c_str(), &before), 0);
  auto device = openImage(image.string(), false);

  testing::writeBytes(dir / "other.img", testing::pattern(8192, 5));
  ::chmod((dir / "other.img").c_str(), 0444);
  fs::rename(dir / "other.img", image);

  EXPECT_EQ(device->file().identity().file, before.st_ino);
  EXPECT_EQ(device->file().mode(), 0640u);
  EXPECT_EQ(device->size(), 4096u);
  EXPECT_TRUE(device->writable());
}

}  // namespace
}  // namespace zd::fat
