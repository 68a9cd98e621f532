#pragma once
// The on-disk forms that the parts of a Volume share: little-endian fields, 8.3 names as a
// directory entry stores them, and the state of one pass over a directory.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fat/volume.h"

namespace zd::fat {

inline constexpr uint32_t entrySize = 32;
// Volumes up to this size are checked for cross-links before a chain is freed.
inline constexpr uint64_t crossLinkCheckLimit = uint64_t{64} << 20;
inline constexpr std::string_view imageChanged = "the image changed while the dialogue waited";
// A directory never holds more entries than this (the largest offset a DOS search can take).
inline constexpr uint64_t maxDirectoryEntries = 65536;

inline uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void put32(uint8_t* p, uint32_t value) {
  put16(p, value);
  put16(p + 2, value >> 16);
}

inline uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

using ShortName = std::array<uint8_t, 11>;

// The stored 11-byte form of an 8.3 name, or nothing when the name cannot be one.
std::optional<ShortName> shortNameOf(std::string_view name);
// Whether a stored name is key, letters compared as DOS does, without regard to case.
bool sameName(const uint8_t* stored, const ShortName& key);
// The stored name as DOS shows it: "NAME.EXT", padding dropped.
std::string displayName(const uint8_t* stored);
// Whether a directory walk skips the entry: deleted, a long-name piece or the volume label.
bool passedOver(const uint8_t* entry);

struct Volume::Scan {
  std::optional<ShortName> key;
  Entry match;
  std::optional<uint64_t> freeSlot;
  uint32_t lastCluster = 0;
  uint64_t slots = 0;
  // The slot of a file of the same name staged before and not yet switched.
  std::optional<uint64_t> pendingSlot;
};

}  // namespace zd::fat
