#pragma once
// Which file an open file or a path is, comparable across hosts: device and inode on POSIX,
// volume serial and file index on Windows.

#include <compare>
#include <cstdint>

namespace zd::host {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace zd::host
