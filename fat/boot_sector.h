#pragma once
// What the first sector of a FAT volume says about its layout, judged before anything is read
// or written by it.

#include <cstdint>

namespace zd::fat {

enum class ParameterBlock {
  absent,   // no parameter block at all: a DOS 1 disk, or a sector wiped or never written
  valid,    // one whose fields a volume of length bytes can have
  damaged,  // one that is there but cannot be right: the disk is corrupt
};

// The sector's parameter block: there when the sector starts with a jump and names a media byte,
// or gives a sector size that DOS takes; valid when the sector size is 512 to 4096 in powers of
// two, a cluster is a power of two sectors and at most 64 KiB, there are reserved sectors and a
// FAT, the fixed root directory fills whole sectors and the volume fits into length bytes.
ParameterBlock parameterBlockOf(const uint8_t* sector, uint64_t length);

}  // namespace zd::fat
