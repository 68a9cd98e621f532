#include "dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zd::host {

namespace {

bool planned = false;
struct Plan {
  long failAt = 0;
  int error = 0;
  std::optional<Operation> kind;
  bool persistent = false;
} plan;
long counted = 0;
std::optional<Operation> happened;

bool faultHits(Operation operation) {
  if (plan.kind && *plan.kind != operation) return false;
  ++counted;
  if (plan.failAt <= 0) return false;
  if (counted == plan.failAt || (plan.persistent && counted > plan.failAt)) {
    happened = operation;
    errno = plan.error;
    return true;
  }
  return false;
}

// Kept to a flag test so the seam costs nothing in a normal run.
inline bool injected(Operation operation) {
  return planned && faultHits(operation);
}

}  // namespace

int createExclusive(const std::string& path, mode_t mode) {
  if (injected(Operation::create)) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

int openForReading(const std::string& path) {
  if (injected(Operation::open)) return -1;
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

ssize_t readSome(int fd, void* data, size_t size) {
  if (injected(Operation::read)) return -1;
  return ::read(fd, data, size);
}

ssize_t writeSome(int fd, const void* data, size_t size) {
  if (injected(Operation::write)) return -1;
  return ::write(fd, data, size);
}

int closeFile(int fd) {
  if (injected(Operation::close)) {
    // The descriptor is released all the same, as the host does when close reports an error.
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int syncFile(int fd) {
  if (injected(Operation::fsync)) return -1;
  return ::fsync(fd);
}

int setMode(int fd, mode_t mode) {
  if (injected(Operation::chmod)) return -1;
  return ::fchmod(fd, mode);
}

int renameEntry(const std::string& from, const std::string& to) {
  if (injected(Operation::rename)) return -1;
  return ::rename(from.c_str(), to.c_str());
}

int removeEntry(const std::string& path) {
  if (injected(Operation::remove)) return -1;
  return ::unlink(path.c_str());
}

int statPath(const std::string& path, struct stat& info) {
  if (injected(Operation::stat)) return -1;
  return ::stat(path.c_str(), &info);
}

int lstatPath(const std::string& path, struct stat& info) {
  if (injected(Operation::stat)) return -1;
  return ::lstat(path.c_str(), &info);
}

int statFile(int fd, struct stat& info) {
  if (injected(Operation::stat)) return -1;
  return ::fstat(fd, &info);
}

int listDirectory(const std::string& path, std::vector<std::string>& names) {
  if (injected(Operation::list)) return -1;
  names.clear();
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return -1;
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  int error = errno;
  ::closedir(directory);
  if (error != 0) {
    errno = error;
    return -1;
  }
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned
  return 0;
}

namespace testing {

void planFault(long failAt, int error, std::optional<Operation> kind, bool persistent) {
  plan = {failAt, error, kind, persistent};
  counted = 0;
  happened.reset();
  planned = true;
}

void countOperations(std::optional<Operation> kind) {
  planFault(0, 0, kind);
}

void clearFault() {
  planned = false;
  plan = {};
  counted = 0;
  happened.reset();
}

long operationsCounted() {
  return counted;
}
std::optional<Operation> failedOperation() {
  return happened;
}

}  // namespace testing
}  // namespace zd::host
