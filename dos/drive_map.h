#pragma once
// Which host place each DOS drive letter names, and the current drive.

#include <array>
#include <optional>
#include <string>

namespace zd {

struct DriveMap {
  char currentDrive = 'C';
  // What each drive, A to Z, is on the host: a directory, or a disk image (a regular file, or
  // "IMAGE@N" for partition N of a hard-disk image); nullopt for no such drive, "" for a drive
  // with no disk in it.
  std::array<std::optional<std::string>, 26> drives;
  // Drives mounted read-only (a CD-ROM, or -ro in a DOSBox configuration): every write fails.
  std::array<bool, 26> readOnly{};
  // A host directory laid over a directory drive: files are written there, and read from there
  // when they are there, otherwise from the drive's own directory. "" for none.
  std::array<std::string, 26> overlays{};
};

}  // namespace zd
