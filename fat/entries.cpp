/*
 * Converts between typed 8.3 names and the blank-padded 11-byte field of a directory entry, and
 * tells which entries a walk skips. Keys from shortNameOf are already upper-case with a leading
 * 0xE5 escaped, so sameName folds only the stored side. displayName undoes the padding and the
 * escape.
 */
#include "fat/entries.h"

namespace zd::fat {

namespace {

// The characters DOS takes in a file name; bytes of the upper code page half pass as they are.
bool allowedInName(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
  return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<ShortName> shortNameOf(std::string_view name) {
  // The first dot splits the name: A.B.C gives the extension B.C, short enough but refused below
  // because a dot is not allowed. A leading dot leaves the base empty.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  ShortName key;
  key.fill(' ');
  for (size_t i = 0; i < base.size(); ++i) {
    auto c = static_cast<uint8_t>(base[i]);
    if (!allowedInName(c)) return std::nullopt;
    key[i] = upper(c);
  }
  for (size_t i = 0; i < extension.size(); ++i) {
    auto c = static_cast<uint8_t>(extension[i]);
    if (!allowedInName(c)) return std::nullopt;
    key[8 + i] = upper(c);
  }
  // 0xE5 marks a deleted entry, so a name starting with that byte is stored with 0x05.
  if (key[0] == 0xE5) key[0] = 0x05;
  return key;
}

bool sameName(const uint8_t* stored, const ShortName& key) {
  for (size_t i = 0; i < key.size(); ++i)
    if (upper(stored[i]) != key[i]) return false;
  return true;
}

std::string displayName(const uint8_t* stored) {
  auto part = [&](size_t from, size_t length) {
    std::string text(reinterpret_cast<const char*>(stored) + from, length);
    // For an all-blank part npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string name = part(0, 8);
  if (!name.empty() && static_cast<uint8_t>(name[0]) == 0x05) name[0] = static_cast<char>(0xE5);
  std::string extension = part(8, 3);
  if (!extension.empty()) name += "." + extension;
  return name;
}

// The 0x00 that ends a directory is not tested here, so callers must check for it themselves.
bool passedOver(const uint8_t* entry) {
  uint8_t attributes = entry[11];
  return entry[0] == 0xE5 || (attributes & attribute::longName) == attribute::longName ||
         (attributes & attribute::volumeLabel) != 0;
}

}  // namespace zd::fat
