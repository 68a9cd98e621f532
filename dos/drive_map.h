#pragma once
// Which host place each DOS drive letter names, and the current drive.

#include <array>
#include <optional>
#include <string>

namespace zd {

struct DriveMap {
  char currentDrive = 'C';
  // The host directory of each drive, A to Z: nullopt for no such drive, "" for a drive with no
  // disk in it.
  std::array<std::optional<std::string>, 26> drives;
};

}  // namespace zd
