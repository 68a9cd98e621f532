#pragma once
// The part of the process-table scan that the image file asks for.

#include <optional>

#include "host/image_file.h"

namespace zd::host {

// The image file open on fd as the process table lists it; nullopt where there is no table.
std::optional<ListedImage> listedImageOf(int fd);

}  // namespace zd::host
