#include "host/process.h"

#include <cerrno>
#include <cstring>

// What every host shares: the loop over writeSome, the words of an error number, and how the
// holders of an image are named.
namespace zd::host {

int writeAll(Stream stream, std::string_view bytes) {
  while (!bytes.empty()) {
    Transfer written = writeSome(stream, bytes);
    if (written.error == EINTR || written.error == EAGAIN) continue;
    if (written.error != 0) return written.error;
    if (written.count == 0) return EIO;
    bytes.remove_prefix(written.count);
  }
  return 0;
}

std::string errorText(int error) {
  return std::strerror(error);
}

std::string describeHolders(const std::vector<ImageHolder>& holders) {
  std::string text;
  for (const ImageHolder& holder : holders) {
    if (!text.empty()) text += ", ";
    text += holder.program + " (process " + std::to_string(holder.pid) + ")";
  }
  return text;
}

}  // namespace zd::host
