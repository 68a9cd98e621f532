/*
 * Drives one counting device over a memory image through a failing plan, then a stopping one,
 * checking errors, surviving bytes and totals.
 */
#include "testsupport/devices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testsupport/fat_fixtures.h"

namespace zd::fat {
namespace {

using testing::failureOf;

TEST(BlockCounting, FailsOrStopsAtThePlannedWriteOrSync) {
  MemoryDevice memory(std::vector<uint8_t>(1024, 0));
  CountingDevice device(memory);
  std::vector<uint8_t> ones(16, 1), twos(16, 2);
  device.failAt(2, code::diskFull);
  device.write(0, ones);
  EXPECT_EQ(failureOf([&] { device.sync(); }), code::diskFull);
  device.write(16, ones);  // only the planned one fails
  EXPECT_EQ(device.events(), 3);

  // A new plan restarts the event count, so the next write is event 1, not 4.
  device.stopAt(1);
  EXPECT_THROW(device.write(0, twos), DeviceStopped);
  EXPECT_EQ(memory.bytes()[0], 1) << "a stopped write leaves the device as it was";
  EXPECT_EQ(memory.bytes()[16], 1);
  std::vector<uint8_t> back(32);
  device.read(0, back);
  EXPECT_EQ(device.reads(), 1);
  EXPECT_EQ(device.bytesRead(), 32u);
  // Totals span both plans and include the stopped write and the failed sync.
  EXPECT_EQ(device.writes(), 3);
  EXPECT_EQ(device.syncs(), 1);
}

}  // namespace
}  // namespace zd::fat
