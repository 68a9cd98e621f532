// Disk image bytes of any shape: finding the file system, looking up, reading and replacing
// files either succeed or end with one of the layer's failure codes, never a crash or a hang;
// and a file that was replaced reads back exactly as written.
//
// The first input byte steers the run: bits 0-2 a partition number (0: none asked; 5 to 7 the
// logical drives of an extended partition), bit 3 a read-only image, bit 6 a 48 MiB image (room
// for FAT16 and FAT32 geometry when the boot sector says so), bit 7 the image exactly as long as
// the input. Otherwise the rest of the input is the start of a 160K floppy and every byte after
// it reads as zero, so that short inputs put their mutations on the boot sector, the FATs and
// the directories. Bits 4 and 5 instead lay the input over a sound image, each input byte
// flipping the bits of one byte of it, so that mutations start from what a formatter writes:
// bit 4 a 160K floppy (its parameter block, FATs and root directory), bit 5 a disk with an
// extended partition of two logical drives (its master boot record, the chain's two extended
// boot records, then the first logical drive's boot sector); both bits a CD image (ISO 9660: its
// primary volume descriptor, its root directory, then a subdirectory).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dos/block_device.h"
#include "fat/volume.h"

namespace {

using zd::fat::BlockDevice;

// An image whose bytes beyond the input read as zeros; it holds only what was given or written.
class PaddedDevice : public BlockDevice {
 public:
  PaddedDevice(std::vector<uint8_t> bytes, uint64_t size, bool writable)
      : bytes_(std::move(bytes)), size_(size), writable_(writable) {}
  void read(uint64_t offset, std::span<uint8_t> out) override {
    check(offset, out.size());
    std::memset(out.data(), 0, out.size());
    if (offset < bytes_.size()) {
      size_t have = std::min<uint64_t>(out.size(), bytes_.size() - offset);
      std::memcpy(out.data(), bytes_.data() + offset, have);
    }
  }
  void write(uint64_t offset, std::span<const uint8_t> in) override {
    if (!writable_) zd::fat::fail(zd::code::permissionDenied);
    check(offset, in.size());
    if (offset + in.size() > bytes_.size()) bytes_.resize(offset + in.size(), 0);
    std::memcpy(bytes_.data() + offset, in.data(), in.size());
  }
  void sync() override {}
  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }

 private:
  void check(uint64_t offset, size_t count) const {
    if (offset > size_ || count > size_ - offset) zd::fat::fail(zd::code::mediaError);
  }
  std::vector<uint8_t> bytes_;
  uint64_t size_;
  bool writable_;
};

void checkCode(const zd::fat::FatError& error) {
  namespace code = zd::code;
  switch (error.code) {
    case code::fileNotFound:
    case code::diskFull:
    case code::badFileName:
    case code::tooManyFiles:
    case code::permissionDenied:
    case code::mediaError:
    case code::pathAccess:
    case code::pathNotFound:
      return;
    default:
      std::abort();
  }
}

std::vector<uint8_t> content(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31);
  return bytes;
}

template <class F>
void attempt(F&& f) {
  try {
    f();
  } catch (const zd::fat::FatError& error) {
    checkCode(error);
  }
}

// A FAT12 volume of the given size from sector start on: a parameter block, two FATs starting
// with the media byte, and a root directory of 64 entries.
void formatAt(std::vector<uint8_t>& image, uint64_t start, uint32_t sectors) {
  uint8_t* boot = image.data() + start * 512;
  const uint8_t block[] = {0xEB,
                           0x3C,
                           0x90,
                           'Z',
                           'D',
                           'O',
                           'S',
                           ' ',
                           ' ',
                           ' ',
                           ' ',
                           0x00,
                           0x02,
                           1,
                           1,
                           0,
                           2,
                           64,
                           0,
                           static_cast<uint8_t>(sectors),
                           static_cast<uint8_t>(sectors >> 8),
                           0xF8,
                           3,
                           0};
  std::memcpy(boot, block, sizeof block);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  for (uint64_t fat : {1, 4}) {
    uint8_t* table = boot + fat * 512;
    table[0] = 0xF8;
    table[1] = 0xFF;
    table[2] = 0xFF;
  }
}

void putPartition(uint8_t* sector, int slot, uint8_t type, uint32_t start, uint32_t count) {
  uint8_t* entry = sector + 0x1BE + 16 * slot;
  entry[4] = type;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<uint8_t>(start >> (8 * i));
    entry[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// Sectors of the extended layout: the extended partition from 64 on, its records at 64 and 1164,
// each logical drive of 1000 sectors in the sector after its record.
constexpr uint32_t extendedStart = 64, secondRecord = 1164, diskSectors = 4096;

std::vector<uint8_t> extendedDisk() {
  std::vector<uint8_t> image(uint64_t{diskSectors} * 512, 0);
  putPartition(image.data(), 0, 0x05, extendedStart, diskSectors - extendedStart);
  putPartition(image.data() + extendedStart * 512, 0, 0x01, 1, 1000);
  putPartition(image.data() + extendedStart * 512, 1, 0x05, secondRecord - extendedStart, 1001);
  putPartition(image.data() + uint64_t{secondRecord} * 512, 0, 0x01, 1, 1000);
  formatAt(image, extendedStart + 1, 1000);
  formatAt(image, secondRecord + 1, 1000);
  return image;
}

// Where input byte i lands on the extended layout.
uint64_t extendedTarget(size_t i) {
  const uint64_t sectors[] = {0, extendedStart, secondRecord, extendedStart + 1};
  return i / 512 < 4 ? sectors[i / 512] * 512 + i % 512 : i;
}

// One directory record of a CD image at at: its extent, size, flags and name.
size_t putRecord(uint8_t* at, uint32_t extent, uint32_t size, bool directory,
                 const std::string& name) {
  auto length = static_cast<uint8_t>(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0));
  at[0] = length;
  for (int i = 0; i < 4; ++i) {
    at[2 + i] = static_cast<uint8_t>(extent >> (8 * i));
    at[10 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  at[25] = directory ? 0x02 : 0x00;
  at[32] = static_cast<uint8_t>(name.size());
  std::memcpy(at + 33, name.data(), name.size());
  return length;
}

// Blocks of the CD layout: the descriptor at 16, the root at 18, KV at 19, the files after.
std::vector<uint8_t> cdImage() {
  std::vector<uint8_t> image(24 * 2048, 0);
  uint8_t* descriptor = image.data() + 16 * 2048;
  descriptor[0] = 1;
  std::memcpy(descriptor + 1, "CD001", 5);
  descriptor[129] = 0x08;
  putRecord(descriptor + 156, 18, 2048, true, std::string(1, '\0'));
  uint8_t* root = image.data() + 18 * 2048;
  root += putRecord(root, 18, 2048, true, std::string(1, '\0'));
  root += putRecord(root, 18, 2048, true, std::string(1, '\1'));
  root += putRecord(root, 20, 1200, false, "KV.DEF;1");
  putRecord(root, 19, 2048, true, "KV");
  uint8_t* kv = image.data() + 19 * 2048;
  kv += putRecord(kv, 19, 2048, true, std::string(1, '\0'));
  kv += putRecord(kv, 18, 2048, true, std::string(1, '\1'));
  putRecord(kv, 21, 5000, false, "KVPR01AB.OVR;1");
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::vector<uint8_t> image(data + 1, data + size);
  if ((control & 0x30) == 0x30) {
    std::vector<uint8_t> sound = cdImage();
    for (size_t i = 0; i < image.size(); ++i) {
      uint64_t at = i < 3 * 2048 ? (i < 2048 ? 16 * 2048 + i : 18 * 2048 + i - 2048) : i;
      if (at < sound.size()) sound[at] ^= image[i];
    }
    image = std::move(sound);
  } else if ((control & 0x30) != 0) {
    bool extended = (control & 0x20) != 0;
    std::vector<uint8_t> sound = extended ? extendedDisk() : std::vector<uint8_t>(163840, 0);
    if (!extended) formatAt(sound, 0, 320);
    for (size_t i = 0; i < image.size(); ++i) {
      uint64_t at = extended ? extendedTarget(i) : i;
      if (at < sound.size()) sound[at] ^= image[i];
    }
    image = std::move(sound);
  }
  uint64_t imageSize = image.size();
  if ((control & 0x80) == 0) imageSize = std::max<uint64_t>(imageSize, 163840);
  if ((control & 0x40) != 0) imageSize = std::max<uint64_t>(imageSize, uint64_t{48} << 20);
  std::optional<int> partition;
  if ((control & 0x07) != 0) partition = control & 0x07;
  PaddedDevice device(std::move(image), imageSize, (control & 0x08) == 0);

  attempt([&] {
    zd::fat::Volume volume = zd::fat::Volume::open(device, partition);
    for (const char* path : {"\\KV.DEF", "kv\\kvpr01ab.ovr", "\\DOS\\COMMAND.COM", "LONGFI~1.TXT",
                             "DOS\\..\\KV\\.\\X", "\\", ".."}) {
      attempt([&] {
        zd::fat::Entry entry = volume.lookup(path);
        if (entry.exists && !entry.directory) volume.readFile(entry);
      });
    }
    struct Write {
      const char* directory;
      const char* name;
      std::vector<uint8_t> bytes;
    };
    const Write writes[] = {{"\\KV", "KVPR01AB.OVR", content(1500, 1)},
                            {"", "new.def", content(700, 2)},
                            {"\\", "KV.DEF", {}},
                            {"DOS", "COMMAND.COM", content(5000, 3)}};
    for (const Write& write : writes) {
      attempt([&] {
        volume.replaceFile(write.directory, write.name, write.bytes, 0x12345678);
        std::string path = std::string(write.directory) + "\\" + write.name;
        if (volume.readFile(path) != write.bytes) std::abort();
      });
    }
  });
  return 0;
}
