// The process table is Linux's /proc: PID/fd holds a link per open descriptor, PID/comm the
// program's name, PID/exe its file.
#include "host/posix/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/posix/descriptor.h"
#include "host/process.h"

namespace zd::host {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The folder open on fd as a listing that owns it; fd is closed either way.
Dir listing(Descriptor fd) {
  if (!fd) return nullptr;
  Dir dir(::fdopendir(fd.get()));
  if (dir) fd.release();
  return dir;
}

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The text of a link, nullopt when it cannot be read (the descriptor was closed meanwhile).
std::optional<std::string> linkText(int dirFd, const char* name) {
  std::string text(PATH_MAX, '\0');
  for (;;) {
    ssize_t length = ::readlinkat(dirFd, name, text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

bool isNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

std::string programName(int processFd) {
  Descriptor fd(::openat(processFd, "comm", O_RDONLY | O_CLOEXEC));
  if (!fd) return "?";
  char name[64];
  ssize_t length = ::read(fd.get(), name, sizeof name);
  if (length <= 0) return "?";
  std::string text(name, static_cast<size_t>(length));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text.empty() ? "?" : text;
}

// Whether one of the process's descriptors is the image: the link text first, and the
// descriptor itself (device and inode) only when the text matches.
bool holds(int processFd, const ListedImage& image) {
  Descriptor fdDir(::openat(processFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dirFd = fdDir.get();
  Dir descriptors = listing(std::move(fdDir));
  if (!descriptors) return false;  // another user's process, or gone meanwhile
  // One byte more than the image's text, so that a longer text cannot pass for it.
  std::string text(image.listedPath.size() + 1, '\0');
  while (const dirent* entry = ::readdir(descriptors.get())) {
    if (!isNumber(entry->d_name)) continue;
    ssize_t length = ::readlinkat(dirFd, entry->d_name, text.data(), text.size());
    if (length != static_cast<ssize_t>(image.listedPath.size()) ||
        std::string_view(text.data(), image.listedPath.size()) != image.listedPath)
      continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, 0) != 0) continue;
    if (identityOf(info) == image.identity) return true;
  }
  return false;
}

// Whether the process runs this very program: another run of it takes the image's write lock
// before writing and reads the image again once it has it, so it is no holder to refuse.
bool runsThisProgram(int processFd, const struct stat& self) {
  struct stat info {};
  return ::fstatat(processFd, "exe", &info, 0) == 0 && info.st_dev == self.st_dev &&
         info.st_ino == self.st_ino;
}

}  // namespace

std::optional<ListedImage> listedImageOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  std::optional<std::string> text =
      linkText(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
  if (!text) return std::nullopt;
  return ListedImage{*text, identityOf(info)};
}

std::optional<ListedImage> listedImageAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The process table names an open file by its canonical path.
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path.c_str(), nullptr),
                                                        &std::free);
  if (!canonical) return std::nullopt;
  return ListedImage{canonical.get(), identityOf(info)};
}

std::optional<std::vector<ImageHolder>> holdersOf(const ListedImage& image,
                                                  const std::string& processTable) {
  Descriptor tableFd(::open(processTable.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int tableDir = tableFd.get();
  Dir table = listing(std::move(tableFd));
  if (!table) return std::nullopt;
  const std::string self = std::to_string(::getpid());
  struct stat selfProgram {};
  bool knowsSelf = ::fstatat(tableDir, "self/exe", &selfProgram, 0) == 0;
  bool anyProcess = false;
  std::vector<ImageHolder> holders;
  while (const dirent* entry = ::readdir(table.get())) {
    if (!isNumber(entry->d_name)) continue;
    anyProcess = true;
    if (entry->d_name == self) continue;
    const std::string_view name = entry->d_name;
    long pid = 0;
    // A name of more digits than a process number holds belongs to no process.
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    Descriptor process(::openat(tableDir, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process) continue;  // ended meanwhile
    if (holds(process.get(), image) && !(knowsSelf && runsThisProgram(process.get(), selfProgram)))
      holders.push_back({pid, programName(process.get())});
  }
  // A folder with no process in it is no process table (a /proc that is not mounted).
  if (!anyProcess) return std::nullopt;
  return holders;
}

}  // namespace zd::host
