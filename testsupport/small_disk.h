#pragma once
// A real file system of a few KiB (tmpfs) mounted on a test's directory, for what permission
// bits cannot show when the tests run as root: a full disk, a read-only one. Linux only, and
// only with root and mount permission; elsewhere (and in the portable build, which keeps to
// POSIX) the calls fail with the reason, for the test to skip with it.

#include <string>

namespace zd::testing {

// "" once mounted, else why not. size as tmpfs takes it ("16k").
std::string mountSmallDisk(const std::string& directory, const std::string& size);
// "" once the mounted disk is read-only, else why not.
std::string remountReadOnly(const std::string& directory, const std::string& size);
void unmountSmallDisk(const std::string& directory);

}  // namespace zd::testing
