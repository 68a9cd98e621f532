/*
 * Answers the file layer's calls where a handle never stands for a real file. Most functions first
 * ask hookRefuses about their kind of operation, and only when it lets them through do they give
 * the fixed failure, so a refusal returns before this code sets errno itself. Functions that
 * return a Handle report failure with an empty one, the others with -1. Only infoOfPath asks the
 * file system about a name, and it needs no handle to do so.
 */
#include "host/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/web/page_images.h"

// The web page has no host folders: a drive is one of the page's images or nothing, so no
// directory ever opens, every operation beneath one fails as on a closed handle, and of the
// paths the drive map may name only the page's images exist.

namespace zd::host {

namespace {

// What an operation on a directory or file handle gets: there is none it could be.
int noHandle() {
  // Callers that return a Handle use this just for errno and drop the -1.
  errno = EBADF;
  return -1;
}

}  // namespace

// The result of closing is lost here; a caller that must know whether it failed calls close()
// first.
Handle::~Handle() {
  if (native_ != none) ::close(static_cast<int>(native_));
}

// The source is left at none, so its destructor closes nothing and one Handle owns the descriptor.
Handle::Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, none)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this test, assigning a handle to itself would close the descriptor and then keep its
  // dead number.
  if (this != &other) {
    if (native_ != none) ::close(static_cast<int>(native_));
    native_ = std::exchange(other.native_, none);
  }
  return *this;
}

// An empty handle closes with success, so a second close() does no harm.
int Handle::close() {
  if (native_ == none) return 0;
  // Emptied before the descriptor is closed, so the destructor can't close the same number again,
  // whatever the outcome.
  int fd = static_cast<int>(std::exchange(native_, none));
  // A refused close still gives the descriptor back: the caller sees a failure, but nothing leaks.
  if (hookRefuses(Operation::close)) {
    ::close(fd);
    return -1;
  }
  return ::close(fd);
}

void resolveByOwnWalk(bool) {}

Handle openDirectory(const std::string&) {
  if (hookRefuses(Operation::open)) return {};
  // The caller named a path, not a handle, so the answer is a missing file and not EBADF.
  errno = ENOENT;
  return {};
}

Handle openBeneath(const Handle&, const std::string&, OpenFor) {
  if (hookRefuses(Operation::open)) return {};
  noHandle();
  return {};
}

Handle duplicate(const Handle&) {
  noHandle();
  return {};
}

int infoBeneath(const Handle&, const std::string&, FileInfo&) {
  if (hookRefuses(Operation::stat)) return -1;
  return noHandle();
}

int infoOfEntry(const Handle&, const std::string&, FileInfo&) {
  if (hookRefuses(Operation::stat)) return -1;
  return noHandle();
}

int infoOfFile(const Handle&, FileInfo&) {
  if (hookRefuses(Operation::stat)) return -1;
  return noHandle();
}

// Fills info only on success; on failure the caller's struct keeps what it held.
int infoOfPath(const std::string& path, FileInfo& info) {
  struct stat raw {};
  // The name is judged first, so stat never sees a path outside the page's folder. That check also
  // rules out an embedded NUL, at which c_str() would otherwise cut the path short.
  if (!web::namesPageImage(path) || ::stat(path.c_str(), &raw) != 0 || !S_ISREG(raw.st_mode)) {
    errno = ENOENT;
    return -1;
  }
  info.kind = FileKind::regular;
  // A negative size cast to unsigned would become an enormous one, so it counts as 0.
  info.size = raw.st_size > 0 ? static_cast<uint64_t>(raw.st_size) : 0;
  // Keeps the permission bits and drops the file type: 0100644 becomes 0644.
  info.mode = static_cast<uint32_t>(raw.st_mode & 07777);
  info.identity = {static_cast<uint64_t>(raw.st_dev), static_cast<uint64_t>(raw.st_ino)};
  return 0;
}

int readLink(const Handle&, const std::string&, std::string&) {
  return noHandle();
}

int64_t freeBytes(const std::string&) {
  return -1;
}

int makeDirectory(const Handle&, const std::string&) {
  return noHandle();
}

Handle createExclusive(const Handle&, const std::string&, uint32_t) {
  if (hookRefuses(Operation::create)) return {};
  noHandle();
  return {};
}

std::ptrdiff_t readSome(const Handle&, void*, size_t) {
  if (hookRefuses(Operation::read)) return -1;
  return noHandle();
}

std::ptrdiff_t writeSome(const Handle&, const void*, size_t) {
  if (hookRefuses(Operation::write)) return -1;
  return noHandle();
}

int sync(const Handle&) {
  if (hookRefuses(Operation::fsync)) return -1;
  return noHandle();
}

int setMode(const Handle&, uint32_t) {
  if (hookRefuses(Operation::chmod)) return -1;
  return noHandle();
}

int renameEntry(const Handle&, const std::string&, const std::string&) {
  if (hookRefuses(Operation::rename)) return -1;
  return noHandle();
}

int renameToNewEntry(const Handle&, const std::string&, const std::string&) {
  if (hookRefuses(Operation::rename)) return -1;
  return noHandle();
}

int exchangeEntries(const Handle&, const std::string&, const std::string&) {
  if (hookRefuses(Operation::rename)) return -1;
  return noHandle();
}

int linkEntry(const Handle&, const std::string&, const std::string&) {
  if (hookRefuses(Operation::link)) return -1;
  return noHandle();
}

int removeEntry(const Handle&, const std::string&) {
  if (hookRefuses(Operation::remove)) return -1;
  return noHandle();
}

int scanDirectory(const Handle&, const std::function<bool(std::string_view name)>&) {
  if (hookRefuses(Operation::list)) return -1;
  return noHandle();
}

// The page is the only process there is.
long processId() {
  return 1;
}

bool processExists(long pid) {
  return pid == processId();
}

}  // namespace zd::host
