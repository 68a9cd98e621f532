#include "fat/iso9660.h"

#include <algorithm>
#include <array>

#include "fat/fat_error.h"

namespace zd::fat {

namespace {

constexpr uint64_t descriptorStart = 16 * 2048;
// A directory larger than this is no directory a CD of support files has.
constexpr uint32_t maxDirectoryBytes = 4 << 20;

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), upper);
  return text;
}

// A stored name without its version and without the dot that ends a name with no extension.
std::string plainName(std::string name) {
  size_t version = name.find(';');
  if (version != std::string::npos) name.resize(version);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

std::optional<IsoVolume> IsoVolume::open(BlockDevice& device) {
  if (device.size() < descriptorStart + 2048) return std::nullopt;
  std::array<uint8_t, 2048> descriptor{};
  device.read(descriptorStart, descriptor);
  if (descriptor[0] != 1 || std::string(descriptor.begin() + 1, descriptor.begin() + 6) != "CD001")
    return std::nullopt;
  IsoVolume volume(device);
  volume.blockSize_ = descriptor[128] | descriptor[129] << 8;
  if (volume.blockSize_ != 512 && volume.blockSize_ != 1024 && volume.blockSize_ != 2048)
    fail(code::mediaError);
  const uint8_t* root = descriptor.data() + 156;
  volume.root_.exists = true;
  volume.root_.directory = true;
  volume.root_.extent = le32(root + 2);
  volume.root_.size = le32(root + 10);
  return volume;
}

IsoEntry IsoVolume::find(const IsoEntry& directory, const std::string& part) {
  if (directory.size > maxDirectoryBytes) fail(code::mediaError);
  std::vector<uint8_t> bytes(directory.size);
  device_->read(uint64_t{directory.extent} * blockSize_, bytes);
  std::string wanted = upperCase(part);
  for (size_t at = 0; at < bytes.size();) {
    uint8_t length = bytes[at];
    // A record never crosses a block: a zero length pads to the next one.
    if (length == 0) {
      at = (at / blockSize_ + 1) * blockSize_;
      continue;
    }
    if (length < 34 || at + length > bytes.size()) fail(code::mediaError);
    const uint8_t* record = bytes.data() + at;
    uint8_t nameLength = record[32];
    if (33u + nameLength > length) fail(code::mediaError);
    at += length;
    // The records of the directory itself and of its parent have one-byte names 0 and 1.
    if (nameLength == 1 && record[33] <= 1) continue;
    std::string name = plainName(std::string(record + 33, record + 33 + nameLength));
    if (upperCase(name) != wanted) continue;
    IsoEntry entry;
    entry.exists = true;
    entry.directory = (record[25] & 0x02) != 0;
    entry.name = upperCase(name);
    entry.extent = le32(record + 2);
    entry.size = le32(record + 10);
    return entry;
  }
  return {};
}

IsoEntry IsoVolume::lookup(std::span<const std::string> parts) {
  std::vector<IsoEntry> path{root_};
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (path.size() == 1) fail(code::pathNotFound);
      path.pop_back();
      continue;
    }
    IsoEntry entry = find(path.back(), part);
    if (i + 1 == parts.size()) return entry;
    if (!entry.exists || !entry.directory) fail(code::pathNotFound);
    // Deeper than any path DOS can name: a directory that holds itself.
    if (path.size() > 64) fail(code::mediaError);
    path.push_back(entry);
  }
  return path.back();
}

std::vector<uint8_t> IsoVolume::readFile(const IsoEntry& file) {
  if (!file.exists) fail(code::fileNotFound);
  if (file.directory) fail(code::pathAccess);
  // A size the image cannot hold is damage, found before any memory is taken for it.
  const uint64_t start = uint64_t{file.extent} * blockSize_;
  if (start > device_->size() || file.size > device_->size() - start) fail(code::mediaError);
  std::vector<uint8_t> content(file.size);
  device_->read(start, content);
  return content;
}

}  // namespace zd::fat
