#pragma once
// DOS file names on the host: a drive letter names a host directory of the drive map, and the
// parts of a path are looked up case-insensitively in it. Every name stays inside its drive's
// directory. Failures are thrown with the caller's place.

#include <string>
#include <string_view>

#include "dos/drive_map.h"
#include "model/failure.h"

namespace zd {

struct HostName {
  std::string directory;  // host directory that holds the entry
  std::string entry;      // the entry found, or the DOS name in upper case when there is none
  bool exists = false;    // an entry of that name (in any case) is in the directory

  std::string path() const { return directory + "/" + entry; }
};

// Resolves "X:\DIR\NAME" (drive and path optional) to the entry it names. A missing or
// unreachable drive fails with 68 or 71, a missing directory of the path or ".." above the root
// with 76, a name that ends at a directory with 75. The entry itself may be missing.
HostName resolveName(const DriveMap& drives, std::string_view name,
                     StepPlace where = step::fileOperation);

// The failure code of a host errno.
int failureCodeOf(int error);

}  // namespace zd
