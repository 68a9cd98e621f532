#pragma once
// The host file operations of the file layer, all behind one seam so that tests can make any of
// them fail. Each returns what its POSIX call returns (-1 with errno set on failure). Names are
// taken relative to an open directory, so that what a drive holds cannot redirect an operation
// once its directory is open.
//
// The fault plan (test only) makes the n-th operation after planFault, counting from 1 and
// optionally only operations of one kind, fail with a chosen errno, or runs an action of the
// test just before it (to deliver a signal at that very point). When no plan is set the seam
// costs one check of a global flag per operation.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zd::host {

enum class Operation { create, open, read, write, close, fsync, rename, remove, stat, list, chmod };

// An open descriptor, closed with the object (outside the fault plan: closing what was only read
// cannot lose data).
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();

 private:
  int fd_ = -1;
};

// A directory given by a host path (a drive's root; the mapping itself may pass through links).
int openDirectory(const std::string& path);
// The name `relative` ("DOS/COMMAND.COM", entries joined by "/") resolved beneath the directory
// dirFd: every link it passes is followed, but only as far as it stays inside; leading out (an
// absolute link, ".." above dirFd) fails with EXDEV, too many links with ELOOP. Opened with
// flags (O_CLOEXEC added). An empty name is dirFd's own directory.
int openBeneath(int dirFd, const std::string& relative, int flags);
// What `relative` leads to beneath dirFd, resolved as openBeneath does, without opening it.
int statBeneath(int dirFd, const std::string& relative, struct stat& info);
// The entry itself, a link not followed.
int statEntry(int dirFd, const std::string& name, struct stat& info);
int statFile(int fd, struct stat& info);

// A new file in dirFd opened for writing; fails with EEXIST when the name is taken.
int createExclusive(int dirFd, const std::string& name, mode_t mode);
ssize_t readSome(int fd, void* data, size_t size);
ssize_t writeSome(int fd, const void* data, size_t size);
int closeFile(int fd);
int syncFile(int fd);  // a file or a directory opened for reading
int setMode(int fd, mode_t mode);
// Renames within dirFd: onto `to` whatever is there, only when `to` is free (EEXIST
// otherwise), or swapping the two entries (EINVAL where the file system cannot; ENOENT when
// either is missing).
int renameEntry(int dirFd, const std::string& from, const std::string& to);
int renameToNewEntry(int dirFd, const std::string& from, const std::string& to);
int exchangeEntries(int dirFd, const std::string& one, const std::string& other);
int removeEntry(int dirFd, const std::string& name);
// Calls visit with each name in the directory but "." and "..", in the directory's own order,
// holding no more than one name at a time; stops early when visit returns false.
int scanDirectory(int dirFd, const std::function<bool(std::string_view name)>& visit);

namespace testing {

// From now on the n-th counted operation (from 1) fails with the errno given, or with
// persistent every counted one from the n-th on. With a kind only operations of that kind count.
void planFault(long failAt, int error, std::optional<Operation> kind = std::nullopt,
               bool persistent = false);
// Runs action just before the n-th counted operation, which then goes ahead as usual.
void planAction(long at, std::function<void()> action,
                std::optional<Operation> kind = std::nullopt);
// Counts operations without failing any.
void countOperations(std::optional<Operation> kind = std::nullopt);
void clearFault();
// Operations counted under the current plan so far.
long operationsCounted();
// The kind of the operation that was made to fail (or that the action ran before), nullopt
// while none has.
std::optional<Operation> failedOperation();
// Resolves names beneath a directory by the program's own walk instead of the kernel's
// openat2, as on a kernel without it.
void resolveWithoutKernel(bool own);

}  // namespace testing
}  // namespace zd::host
