#pragma once
// Files beneath a drive's host directory: every host file operation of the file layer, with
// plain types of our own, so that each host (POSIX today) implements the same small set. Names
// are taken relative to an open directory, so that what a drive holds cannot redirect an
// operation once its directory is open. A failure returns -1 (or an empty Handle) and leaves
// its POSIX errno number in errno; hosts of another family map their own errors onto those.
//
// Every operation first asks the hook set by useFileHook, if any, whether it may go ahead: the
// way a test makes a chosen operation fail (testsupport/host_fault_plan.h).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/file_identity.h"

namespace zd::host {

enum class FileKind { regular, directory, link, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  uint64_t size = 0;
  uint32_t mode = 0;  // the permission bits, 07777 (set-user-ID, set-group-ID, sticky included)
  FileIdentity identity;
};

// An open file or directory of the host, closed with the object. Closing this way is outside
// the hook: closing what was only read cannot lose data; close() is for files written.
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::intptr_t native) : native_(native) {}
  ~Handle();
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  std::intptr_t native() const { return native_; }
  explicit operator bool() const { return native_ != none; }
  // Closes under the hook; the handle is empty afterwards whatever the result.
  int close();

 private:
  static constexpr std::intptr_t none = -1;
  std::intptr_t native_ = none;
};

enum class Operation {
  create,
  open,
  read,
  write,
  close,
  fsync,
  rename,
  link,
  remove,
  stat,
  list,
  chmod
};

// Asked before each operation: 0 lets it go ahead, an errno number makes it fail with that.
class FileHook {
 public:
  virtual ~FileHook() = default;
  virtual int before(Operation operation) = 0;
};
// Sets the hook of the process (nullptr: none, the default).
void useFileHook(FileHook* hook);
// For each host's operations: whether the hook makes this one fail, errno then set to its number.
bool hookRefuses(Operation operation);

// What an open needs: a file to read (never blocking on a FIFO, never a controlling terminal),
// or a directory.
enum class OpenFor { reading, directory };

// A directory given by a host path (a drive's root; the mapping itself may pass through links).
Handle openDirectory(const std::string& path);
// The name `relative` ("DOS/COMMAND.COM", entries joined by "/") resolved beneath the directory
// dir: every link it passes is followed, but only as far as it stays inside; leading out (an
// absolute link, ".." above dir) fails with EXDEV, too many links with ELOOP. An empty name is
// dir's own directory.
Handle openBeneath(const Handle& dir, const std::string& relative, OpenFor what);
// A second handle on the same open directory or file.
Handle duplicate(const Handle& handle);
// What `relative` leads to beneath dir, resolved as openBeneath does, without opening it.
int infoBeneath(const Handle& dir, const std::string& relative, FileInfo& info);
// The entry itself, a link not followed.
int infoOfEntry(const Handle& dir, const std::string& name, FileInfo& info);
int infoOfFile(const Handle& file, FileInfo& info);
// A host path as the drive map names it, links followed.
int infoOfPath(const std::string& path, FileInfo& info);
// The text of the link `name` in dir.
int readLink(const Handle& dir, const std::string& name, std::string& text);
// The free bytes of the file system that holds path (-1 when that cannot be told).
int64_t freeBytes(const std::string& path);

// A new directory in dir, made as any new directory is (the umask rules); EEXIST when taken.
int makeDirectory(const Handle& dir, const std::string& name);
// A new file in dir opened for writing; fails with EEXIST when the name is taken.
Handle createExclusive(const Handle& dir, const std::string& name, uint32_t mode);
std::ptrdiff_t readSome(const Handle& file, void* data, size_t size);
std::ptrdiff_t writeSome(const Handle& file, const void* data, size_t size);
int sync(const Handle& handle);  // a file written, or a directory opened for reading
int setMode(const Handle& file, uint32_t mode);
// Renames within dir: onto `to` whatever is there, only when `to` is free (EEXIST otherwise),
// or swapping the two entries (EINVAL where the file system or host cannot; ENOENT when either
// is missing). A host with no swap at all fails it at once, without asking the hook: there was
// no operation.
int renameEntry(const Handle& dir, const std::string& from, const std::string& to);
int renameToNewEntry(const Handle& dir, const std::string& from, const std::string& to);
int exchangeEntries(const Handle& dir, const std::string& one, const std::string& other);
// A second name `to` in dir for the file `from` (a hard link; EEXIST when taken).
int linkEntry(const Handle& dir, const std::string& from, const std::string& to);
int removeEntry(const Handle& dir, const std::string& name);
// Calls visit with each name in the directory but "." and "..", in the directory's own order,
// holding no more than one name at a time; stops early when visit returns false.
int scanDirectory(const Handle& dir, const std::function<bool(std::string_view name)>& visit);

// This process's id, and whether a process of that id is running (a leftover of a dead run is
// known by its id).
long processId();
bool processExists(long pid);

// Resolves names beneath a directory by the program's own walk even where the host has a
// resolution of its own, as on an older kernel (for tests of that walk).
void resolveByOwnWalk(bool own);

}  // namespace zd::host
