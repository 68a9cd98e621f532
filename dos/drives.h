#pragma once
// DOS file names on the host: a drive letter names a host directory of the drive map, and the
// parts of a path are looked up case-insensitively in it. No name leads outside its drive's
// directory, whatever links it passes: a link that points outside counts as missing. Failures
// are thrown with the caller's place.

#include <string>
#include <string_view>
#include <vector>

#include "dos/drive_map.h"
#include "host/files.h"
#include "model/failure.h"

namespace zd {

// What an entry leads to, links followed only while they stay inside the drive.
enum class Leads {
  nothing,    // no entry, a dangling link, or a link that leads outside the drive
  file,       // a regular file
  directory,  // a directory
  other,      // a FIFO, a socket or a device
  loop,       // links that lead round in a circle (or too many of them)
};

struct HostName {
  host::Handle root;       // the drive's directory
  host::Handle directory;  // the directory that holds the entry
  std::string path;        // the entry's path from the root, entries joined by "/"
  std::string entry;       // the entry found, or the DOS name in upper case when there is none
  bool exists = false;     // an entry of that name (in any case) is in the directory
  bool isLink = false;     // the entry itself is a symbolic link
  Leads leads = Leads::nothing;
  host::FileInfo entryInfo;  // the entry itself, when it exists
  host::FileInfo info;       // what it leads to, when that is not nothing or a loop
};

// A DOS name taken apart: the drive letter (the current drive when none is given, upper case),
// the directories on the way and the last part, as written.
struct DosName {
  char drive = 'C';
  std::vector<std::string_view> directories;
  std::string_view last;
};

// Splits "X:\DIR\NAME" at "\" and "/". A NUL in the name fails with 64, a drive that is no
// letter or not in the map with 68.
DosName splitDosName(const DriveMap& drives, std::string_view name, StepPlace where);

// Whether the drive is a disk image (dos/image_drive.h) rather than a host directory.
bool isImageDrive(const DriveMap& drives, char drive);

// Resolves "X:\DIR\NAME" (drive and path optional) to the entry it names. A missing or
// unreachable drive fails with 68 or 71, a missing directory of the path, ".." above the root or
// a directory reached only through a link leading outside with 76, a name that ends at a
// directory with 75. The entry itself may be missing.
HostName resolveName(const DriveMap& drives, std::string_view name,
                     StepPlace where = step::fileOperation);

// resolveName for a file about to be read: on a drive with an overlay folder, the overlay's
// entry when it has one, otherwise the drive's own.
HostName resolveForReading(const DriveMap& drives, std::string_view name,
                           StepPlace where = step::fileOperation);

// resolveName for a file about to be written: on a drive with an overlay folder, always the
// overlay's entry. Directories of the path that only the drive itself has are made in the
// overlay first, under the drive's names; a directory neither has fails with 76.
HostName resolveForWriting(const DriveMap& drives, std::string_view name,
                           StepPlace where = step::fileOperation);

}  // namespace zd
