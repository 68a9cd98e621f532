/*
 * Mounts a size-limited tmpfs over a test's directory, can turn that mount read-only in place, and
 * detaches it again. Mounting and remounting return an empty string for success, otherwise a
 * reason a test can print. Without Linux's mount they only return a reason, and unmounting does
 * nothing.
 */
#include "testsupport/small_disk.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__) && !defined(ZIDODUVA_PORTABLE_POSIX)
#include <sys/mount.h>
#define ZD_SMALL_DISK 1
#endif

namespace zd::testing {

#if defined(ZD_SMALL_DISK)

std::string mountSmallDisk(const std::string& directory, const std::string& size) {
  if (::mount("zidoduva-test", directory.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
    return "";
  return std::string("cannot mount a small file system here (") + std::strerror(errno) +
         "); needs root and mount permission";
}

std::string remountReadOnly(const std::string& directory, const std::string& size) {
  // MS_REMOUNT changes the mount already there, so files written before stay readable.
  if (::mount("zidoduva-test", directory.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
              ("size=" + size).c_str()) == 0)
    return "";
  return std::string("cannot remount read-only (") + std::strerror(errno) + ")";
}

// MNT_DETACH takes the mount out of the tree at once, even while files on it are still open.
void unmountSmallDisk(const std::string& directory) {
  ::umount2(directory.c_str(), MNT_DETACH);
}

#else

std::string mountSmallDisk(const std::string&, const std::string&) {
  return "mounting a small file system needs Linux's mount, which the portable build leaves out";
}

std::string remountReadOnly(const std::string&, const std::string&) {
  return "remounting needs Linux's mount, which the portable build leaves out";
}

void unmountSmallDisk(const std::string&) {}

#endif

}  // namespace zd::testing
