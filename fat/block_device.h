#pragma once
// The bytes of a disk image behind one interface, so that the file system reads and writes them
// the same way whether they sit in a host file, in memory or behind a test's fault plan.
//
// Every operation either completes or throws FatError: a read or write that reaches past the
// end of the image is a truncated image (72), a write to a device that is not writable is 70, a
// full host disk 61, any other host error 57. The size of a device never changes.

#include <cstdint>
#include <span>

#include "fat/fat_error.h"

namespace zd::fat {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  // Fills all of bytes from the given byte offset.
  virtual void read(uint64_t offset, std::span<uint8_t> bytes) = 0;
  // Stores all of bytes at the given byte offset; never grows the image.
  virtual void write(uint64_t offset, std::span<const uint8_t> bytes) = 0;
  // Returns once everything written so far is on the host's disk.
  virtual void sync() = 0;
  virtual uint64_t size() const = 0;
  virtual bool writable() const = 0;
};

// Thrown by a device that was told to stop (a CountingDevice, or the FileDevice plan below): the
// test's stand-in for the machine dying at that point. It is not a FatError, so no layer
// mistakes it for a failure it can handle.
struct DeviceStopped {};

}  // namespace zd::fat
