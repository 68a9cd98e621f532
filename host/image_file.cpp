#include "host/image_file.h"

// The seam tests decorate is the same on every host; only hostImageFiles is each host's own.
namespace zd::host {
namespace {
ImageFiles* installed = nullptr;
}  // namespace

void useImageFiles(ImageFiles* files) {
  installed = files;
}

OpenedImage openImageFile(const std::string& path, bool readOnly) {
  return (installed != nullptr ? *installed : hostImageFiles()).open(path, readOnly);
}

}  // namespace zd::host
