#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

// The Linux calls are left out of the portable build, which keeps to POSIX.1-2008 as the other
// hosts of this family have it; macOS has forms of its own for the exchange and the flush.
#if defined(__linux__) && !defined(ZIDODUVA_PORTABLE_POSIX)
#include <linux/openat2.h>
#include <sys/syscall.h>
#if defined(SYS_openat2)
#define ZD_HOST_OPENAT2 1
#endif
#define ZD_HOST_RENAMEAT2 1
#define ZD_HOST_O_PATH 1
#endif
#if defined(__APPLE__) && !defined(ZIDODUVA_PORTABLE_POSIX)
// renameatx_np, RENAME_SWAP and RENAME_EXCL come with stdio.h there.
#if defined(RENAME_SWAP) && defined(RENAME_EXCL)
#define ZD_HOST_RENAMEATX 1
#endif
#endif
#ifndef ZD_HOST_OPENAT2
#define ZD_HOST_OPENAT2 0
#endif

namespace zd::host {

namespace {

bool ownWalk = false;

int fdOf(const Handle& handle) {
  return static_cast<int>(handle.native());
}

void closeKeepingErrno(int fd) {
  int error = errno;
  ::close(fd);
  errno = error;
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::link;
  return FileKind::other;
}

void fill(const struct stat& from, FileInfo& to) {
  to.kind = kindOf(from.st_mode);
  to.size = from.st_size > 0 ? static_cast<uint64_t>(from.st_size) : 0;
  to.mode = static_cast<uint32_t>(from.st_mode & 07777);
  to.identity = {static_cast<uint64_t>(from.st_dev), static_cast<uint64_t>(from.st_ino)};
}

// The program's own resolution beneath a directory, for kernels without openat2: one entry at a
// time, a link read and its target walked in its place, ".." taken back to the directory the
// walk came from and refused at the start. The result is the directory that holds the last
// entry and that entry's name, which is then no link ("" when the name is the directory
// itself). Every directory on the way is opened without following links, so a link swapped in
// meanwhile is never followed.
struct Walked {
  Handle directory;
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
  std::vector<Handle> above;
  Handle current(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    if (::fstatat(fdOf(current), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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
      ssize_t length = ::readlinkat(fdOf(current), part.c_str(), target.data(), target.size());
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
        ::openat(fdOf(current), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno != ELOOP || ++links > linkLimit) return -1;
      remaining.push_front(std::move(part));  // it became a link since it was looked at
      continue;
    }
    above.push_back(std::move(current));
    current = Handle(next);
  }
  out.directory = std::move(current);
  out.name.clear();
  return 0;
}

#if ZD_HOST_OPENAT2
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
#if ZD_HOST_OPENAT2
  if (!ownWalk && kernelHasOpenat2) {
    int fd = kernelOpenBeneath(dirFd, relative, flags);
    if (fd >= 0 || errno != ENOSYS) return fd;
    kernelHasOpenat2 = false;
  }
#endif
  for (int attempt = 0;; ++attempt) {
    Walked walked;
    if (walkBeneath(dirFd, relative, walked) != 0) return -1;
    const char* name = walked.name.empty() ? "." : walked.name.c_str();
    int fd = ::openat(fdOf(walked.directory), name, flags | O_NOFOLLOW | O_CLOEXEC);
    // The last entry became a link between the walk and the open: walk again.
    if (fd < 0 && errno == ELOOP && attempt < 3) continue;
    return fd;
  }
}

}  // namespace

Handle::~Handle() {
  if (native_ != none) closeKeepingErrno(static_cast<int>(native_));
}

Handle::Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, none)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (native_ != none) closeKeepingErrno(static_cast<int>(native_));
    native_ = std::exchange(other.native_, none);
  }
  return *this;
}

int Handle::close() {
  if (native_ == none) return 0;
  int fd = static_cast<int>(std::exchange(native_, none));
  if (hookRefuses(Operation::close)) {
    // The descriptor is released all the same, as the host does when close reports an error.
    closeKeepingErrno(fd);
    return -1;
  }
  return ::close(fd);
}

void resolveByOwnWalk(bool own) {
  ownWalk = own;
}

Handle openDirectory(const std::string& path) {
  if (hookRefuses(Operation::open)) return {};
  return Handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Handle openBeneath(const Handle& dir, const std::string& relative, OpenFor what) {
  if (hookRefuses(Operation::open)) return {};
  int flags =
      what == OpenFor::directory ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY;
  return Handle(openBeneathNow(fdOf(dir), relative, flags));
}

Handle duplicate(const Handle& handle) {
  return Handle(::fcntl(fdOf(handle), F_DUPFD_CLOEXEC, 0));
}

int infoBeneath(const Handle& dir, const std::string& relative, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  struct stat raw {};
#if defined(ZD_HOST_O_PATH) && defined(O_PATH)
  // Opened only as a place: a FIFO or a device is never opened by looking at it.
  int fd = openBeneathNow(fdOf(dir), relative, O_PATH);
  if (fd < 0) return -1;
  int result = ::fstat(fd, &raw);
  closeKeepingErrno(fd);
#else
  Walked walked;
  if (walkBeneath(fdOf(dir), relative, walked) != 0) return -1;
  int result = ::fstatat(fdOf(walked.directory), walked.name.empty() ? "." : walked.name.c_str(),
                         &raw, AT_SYMLINK_NOFOLLOW);
#endif
  if (result == 0) fill(raw, info);
  return result;
}

int infoOfEntry(const Handle& dir, const std::string& name, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  struct stat raw {};
  if (::fstatat(fdOf(dir), name.c_str(), &raw, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  fill(raw, info);
  return 0;
}

int infoOfFile(const Handle& file, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  struct stat raw {};
  if (::fstat(fdOf(file), &raw) != 0) return -1;
  fill(raw, info);
  return 0;
}

int infoOfPath(const std::string& path, FileInfo& info) {
  struct stat raw {};
  if (::stat(path.c_str(), &raw) != 0) return -1;
  fill(raw, info);
  return 0;
}

int readLink(const Handle& dir, const std::string& name, std::string& text) {
  char buffer[4096];
  ssize_t length = ::readlinkat(fdOf(dir), name.c_str(), buffer, sizeof buffer);
  if (length < 0) return -1;
  if (static_cast<size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  text.assign(buffer, static_cast<size_t>(length));
  return 0;
}

int64_t freeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(static_cast<uint64_t>(info.f_bavail) * info.f_frsize);
}

int makeDirectory(const Handle& dir, const std::string& name) {
  return ::mkdirat(fdOf(dir), name.c_str(), 0777);
}

Handle createExclusive(const Handle& dir, const std::string& name, uint32_t mode) {
  if (hookRefuses(Operation::create)) return {};
  return Handle(::openat(fdOf(dir), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         static_cast<mode_t>(mode)));
}

std::ptrdiff_t readSome(const Handle& file, void* data, size_t size) {
  if (hookRefuses(Operation::read)) return -1;
  return ::read(fdOf(file), data, size);
}

std::ptrdiff_t writeSome(const Handle& file, const void* data, size_t size) {
  if (hookRefuses(Operation::write)) return -1;
  return ::write(fdOf(file), data, size);
}

int sync(const Handle& handle) {
  if (hookRefuses(Operation::fsync)) return -1;
#if defined(__APPLE__) && defined(F_FULLFSYNC)
  // fsync there reaches the drive but not past its cache; F_FULLFSYNC does, where the file
  // system supports it.
  if (::fcntl(fdOf(handle), F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fdOf(handle));
}

int setMode(const Handle& file, uint32_t mode) {
  if (hookRefuses(Operation::chmod)) return -1;
  return ::fchmod(fdOf(file), static_cast<mode_t>(mode));
}

int renameEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::rename)) return -1;
  return ::renameat(fdOf(dir), from.c_str(), fdOf(dir), to.c_str());
}

int renameToNewEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::rename)) return -1;
  int fd = fdOf(dir);
#if defined(ZD_HOST_RENAMEAT2) && defined(RENAME_NOREPLACE)
  int result = ::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE);
  if (result == 0 || errno != EINVAL) return result;
#elif defined(ZD_HOST_RENAMEATX)
  int result = ::renameatx_np(fd, from.c_str(), fd, to.c_str(), RENAME_EXCL);
  if (result == 0 || (errno != EINVAL && errno != ENOTSUP)) return result;
#endif
  // Without the flag: a hard link refuses a taken name, and then the old name goes.
  if (::linkat(fd, from.c_str(), fd, to.c_str(), 0) != 0) return -1;
  return ::unlinkat(fd, from.c_str(), 0);
}

int exchangeEntries(const Handle& dir, const std::string& one, const std::string& other) {
#if defined(ZD_HOST_RENAMEAT2) && defined(RENAME_EXCHANGE)
  if (hookRefuses(Operation::rename)) return -1;
  int fd = fdOf(dir);
  return ::renameat2(fd, one.c_str(), fd, other.c_str(), RENAME_EXCHANGE);
#elif defined(ZD_HOST_RENAMEATX)
  if (hookRefuses(Operation::rename)) return -1;
  int fd = fdOf(dir);
  int result = ::renameatx_np(fd, one.c_str(), fd, other.c_str(), RENAME_SWAP);
  if (result != 0 && errno == ENOTSUP) errno = EINVAL;
  return result;
#else
  (void)dir, (void)one, (void)other;
  errno = EINVAL;
  return -1;
#endif
}

int linkEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::link)) return -1;
  return ::linkat(fdOf(dir), from.c_str(), fdOf(dir), to.c_str(), 0);
}

int removeEntry(const Handle& dir, const std::string& name) {
  if (hookRefuses(Operation::remove)) return -1;
  return ::unlinkat(fdOf(dir), name.c_str(), 0);
}

int scanDirectory(const Handle& dir, const std::function<bool(std::string_view name)>& visit) {
  if (hookRefuses(Operation::list)) return -1;
  // A description of its own: the position of the reading is not shared with dir.
  int fd = ::openat(fdOf(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

long processId() {
  return static_cast<long>(::getpid());
}

bool processExists(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace zd::host
