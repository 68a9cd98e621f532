#pragma once
// Replacements on a host directory: a temporary file of a name of its own beside the target
// (".KV.DEF.<pid>-<n>.tmp"), flushed to the disk, swapped with the target at commit and the
// directory synced; the old file, then under the temporary's name, is removed at settle. Where
// the host cannot swap two entries, the old file is first given a second name of the same kind
// and the new one renamed over the target, so that the old one can still come back.
//
// A symbolic link that stays inside the drive is replaced at the file it leads to, so that the
// link stays a link; the temporary is then beside that file.
//
// The new file's permission bits are the replaced file's when that is a regular file, less
// set-user-ID, set-group-ID and sticky; otherwise (nothing there, a link whose file cannot be
// told for certain, a FIFO, a socket) those of any new file, 0666 less the umask. A copy has no
// read bit that its source lacks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/replacement.h"
#include "host/files.h"

namespace zd {

struct ReplacementRules {
  std::optional<uint32_t> sourceMode;           // the source's permission bits, for a copy
  std::vector<host::FileIdentity> untouchable;  // replacing one of these fails as read-only
};

// Refuses here everything that can be refused before anything is written: a directory (75) or a
// loop of links (75) in the way, a read-only file or an untouchable one (70), a directory that
// takes no new entry. Removes the temporary files of the same target that a run which no longer
// exists left behind.
std::unique_ptr<Replacement> replaceHostEntry(HostName target, std::string dosName,
                                              const ReplacementRules& rules, StepPlace where);

}  // namespace zd
