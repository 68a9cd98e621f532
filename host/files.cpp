#include "host/files.h"

#include <cerrno>

// The seam tests set is the same on every host; the operations it guards are each host's own.
namespace zd::host {
namespace {
FileHook* hook = nullptr;
}  // namespace

void useFileHook(FileHook* next) {
  hook = next;
}

// Without a hook, one pointer test: the seam costs a normal run next to nothing.
bool hookRefuses(Operation operation) {
  if (hook == nullptr) return false;
  int error = hook->before(operation);
  if (error == 0) return false;
  errno = error;
  return true;
}

}  // namespace zd::host
