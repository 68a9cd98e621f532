#pragma once
// Replacements inside a disk image, copy-on-write: the new content is staged in free clusters,
// claimed in every FAT, when the file is complete; at commit the one directory entry switches to
// it; at settle the old chain is freed. Reverted, the entry switches back and the new clusters
// are freed. A crash at any moment leaves the old file or the new one, at worst lost clusters.

#include <memory>
#include <string>
#include <vector>

#include "dos/image_drive.h"
#include "dos/replacement.h"

namespace zd {

// Refuses here what can be refused before anything is written: a missing directory (76), a
// directory of that name (75), a read-only file or image (70), a name that is no 8.3 name (64).
// The drive must outlive the replacement.
std::unique_ptr<Replacement> replaceImageEntry(ImageDrive& drive,
                                               std::vector<std::string> directoryParts,
                                               std::string entryName, std::string dosName,
                                               StepPlace where);

}  // namespace zd
