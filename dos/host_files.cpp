#include "dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace zd::host {

namespace {

bool planned = false;
struct Plan {
  long failAt = 0;
  int error = 0;
  std::optional<Operation> kind;
  bool persistent = false;
  std::function<void()> action;
} plan;
long counted = 0;
std::optional<Operation> happened;
bool ownResolution = false;

bool faultHits(Operation operation) {
  if (plan.kind && *plan.kind != operation) return false;
  ++counted;
  if (plan.failAt <= 0) return false;
  if (counted == plan.failAt && plan.action) {
    happened = operation;
    plan.action();
    return false;
  }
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

void closeKeepingErrno(int fd) {
  int error = errno;
  ::close(fd);
  errno = error;
}

// The program's own resolution beneath a directory, for kernels without openat2: one entry at a
// time, a link read and its target walked in its place, ".." taken back to the directory the
// walk came from and refused at the start. The result is the directory that holds the last
// entry and that entry's name, which is then no link ("" when the name is the directory
// itself). Every directory on the way is opened without following links, so a link swapped in
// meanwhile is never followed.
struct Walked {
  Descriptor directory;
  std::string name;
};

constexpr int linkLimit = 40;  // as the kernel's own

std::deque<std::string> partsOf(std::string_view path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int walkBeneath(int dirFd, const std::string& relative, Walked& out) {
  std::vector<Descriptor> above;
  Descriptor current(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) return -1;
  std::deque<std::string> remaining = partsOf(relative);
  int links = 0;
  while (!remaining.empty()) {
    std::string part = std::move(remaining.front());
    remaining.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (above.empty()) {
        errno = EXDEV;
        return -1;
      }
      current = std::move(above.back());
      above.pop_back();
      continue;
    }
    struct stat info {};
    if (::fstatat(current.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing last entry still has its place, where it can be created or found missing.
      if (errno != ENOENT || !remaining.empty()) return -1;
      info.st_mode = S_IFREG;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > linkLimit) {
        errno = ELOOP;
        return -1;
      }
      std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
      ssize_t length = ::readlinkat(current.get(), part.c_str(), target.data(), target.size());
      if (length < 0) return -1;
      target.resize(static_cast<size_t>(length));
      if (target.empty() || target[0] == '/') {
        errno = EXDEV;  // an absolute link names its place whatever the drive
        return -1;
      }
      std::deque<std::string> inner = partsOf(target);
      remaining.insert(remaining.begin(), inner.begin(), inner.end());
      continue;
    }
    if (remaining.empty()) {
      out.directory = std::move(current);
      out.name = std::move(part);
      return 0;
    }
    int next =
        ::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno != ELOOP || ++links > linkLimit) return -1;
      remaining.push_front(std::move(part));  // it became a link since it was looked at
      continue;
    }
    above.push_back(std::move(current));
    current = Descriptor(next);
  }
  out.directory = std::move(current);
  out.name.clear();
  return 0;
}

#if defined(__linux__) && defined(SYS_openat2)
// -1 with ENOSYS when the kernel has no openat2 (before 5.6) or a sandbox forbids it.
int kernelOpenBeneath(int dirFd, const std::string& relative, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A rename elsewhere in the tree while ".." was walked: the kernel asks for a retry.
    if (errno == EAGAIN && attempt < 16) continue;
    if (errno == EPERM || errno == E2BIG) errno = ENOSYS;
    return -1;
  }
}
bool kernelHasOpenat2 = true;
#endif

int openBeneathNow(int dirFd, const std::string& relative, int flags) {
#if defined(__linux__) && defined(SYS_openat2)
  if (!ownResolution && kernelHasOpenat2) {
    int fd = kernelOpenBeneath(dirFd, relative, flags);
    if (fd >= 0 || errno != ENOSYS) return fd;
    kernelHasOpenat2 = false;
  }
#endif
  for (int attempt = 0;; ++attempt) {
    Walked walked;
    if (walkBeneath(dirFd, relative, walked) != 0) return -1;
    const char* name = walked.name.empty() ? "." : walked.name.c_str();
    int fd = ::openat(walked.directory.get(), name, flags | O_NOFOLLOW | O_CLOEXEC);
    // The last entry became a link between the walk and the open: walk again.
    if (fd < 0 && errno == ELOOP && attempt < 3) continue;
    return fd;
  }
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) closeKeepingErrno(fd_);
}

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) closeKeepingErrno(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int Descriptor::release() {
  return std::exchange(fd_, -1);
}

int openDirectory(const std::string& path) {
  if (injected(Operation::open)) return -1;
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openBeneath(int dirFd, const std::string& relative, int flags) {
  if (injected(Operation::open)) return -1;
  return openBeneathNow(dirFd, relative, flags);
}

int statBeneath(int dirFd, const std::string& relative, struct stat& info) {
  if (injected(Operation::stat)) return -1;
#if defined(__linux__) && defined(O_PATH)
  // Opened only as a place: a FIFO or a device is never opened by looking at it.
  int fd = openBeneathNow(dirFd, relative, O_PATH);
  if (fd < 0) return -1;
  int result = ::fstat(fd, &info);
  closeKeepingErrno(fd);
  return result;
#else
  Walked walked;
  if (walkBeneath(dirFd, relative, walked) != 0) return -1;
  return ::fstatat(walked.directory.get(), walked.name.empty() ? "." : walked.name.c_str(), &info,
                   AT_SYMLINK_NOFOLLOW);
#endif
}

int statEntry(int dirFd, const std::string& name, struct stat& info) {
  if (injected(Operation::stat)) return -1;
  return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

int statFile(int fd, struct stat& info) {
  if (injected(Operation::stat)) return -1;
  return ::fstat(fd, &info);
}

int createExclusive(int dirFd, const std::string& name, mode_t mode) {
  if (injected(Operation::create)) return -1;
  return ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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
    closeKeepingErrno(fd);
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

int renameEntry(int dirFd, const std::string& from, const std::string& to) {
  if (injected(Operation::rename)) return -1;
  return ::renameat(dirFd, from.c_str(), dirFd, to.c_str());
}

int renameToNewEntry(int dirFd, const std::string& from, const std::string& to) {
  if (injected(Operation::rename)) return -1;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  int result = ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE);
  if (result == 0 || errno != EINVAL) return result;
#endif
  // Without the flag: a hard link refuses a taken name, and then the old name goes.
  if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return -1;
  return ::unlinkat(dirFd, from.c_str(), 0);
}

int exchangeEntries(int dirFd, const std::string& one, const std::string& other) {
  if (injected(Operation::rename)) return -1;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return ::renameat2(dirFd, one.c_str(), dirFd, other.c_str(), RENAME_EXCHANGE);
#else
  (void)dirFd, (void)one, (void)other;
  errno = EINVAL;
  return -1;
#endif
}

int removeEntry(int dirFd, const std::string& name) {
  if (injected(Operation::remove)) return -1;
  return ::unlinkat(dirFd, name.c_str(), 0);
}

int scanDirectory(int dirFd, const std::function<bool(std::string_view name)>& visit) {
  if (injected(Operation::list)) return -1;
  // A description of its own: the position of the reading is not shared with dirFd.
  int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    closeKeepingErrno(fd);
    return -1;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != ".." && !visit(name)) break;
    errno = 0;
  }
  int error = errno;
  ::closedir(directory);
  errno = error;
  return error != 0 ? -1 : 0;
}

namespace testing {

void planFault(long failAt, int error, std::optional<Operation> kind, bool persistent) {
  plan = {failAt, error, kind, persistent, {}};
  counted = 0;
  happened.reset();
  planned = true;
}

void planAction(long at, std::function<void()> action, std::optional<Operation> kind) {
  plan = {at, 0, kind, false, std::move(action)};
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

void resolveWithoutKernel(bool own) {
  ownResolution = own;
}

}  // namespace testing
}  // namespace zd::host
