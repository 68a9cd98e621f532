#include "dos/image_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace zd {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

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
  int fd = ::openat(processFd, "comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  char name[64];
  ssize_t length = ::read(fd, name, sizeof name);
  ::close(fd);
  if (length <= 0) return "?";
  std::string text(name, static_cast<size_t>(length));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text.empty() ? "?" : text;
}

// Whether one of the process's descriptors is the image: the link text first, and the
// descriptor itself (device and inode) only when the text matches.
bool holds(int processFd, const ImageIdentity& image) {
  int fdDir = ::openat(processFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return false;  // another user's process, or gone meanwhile
  Dir descriptors(::fdopendir(fdDir));
  if (!descriptors) {
    ::close(fdDir);
    return false;
  }
  // One byte more than the image's text, so that a longer text cannot pass for it.
  std::string text(image.linkText.size() + 1, '\0');
  while (const dirent* entry = ::readdir(descriptors.get())) {
    if (!isNumber(entry->d_name)) continue;
    ssize_t length = ::readlinkat(fdDir, entry->d_name, text.data(), text.size());
    if (length != static_cast<ssize_t>(image.linkText.size()) ||
        std::string_view(text.data(), image.linkText.size()) != image.linkText)
      continue;
    struct stat info {};
    if (::fstatat(fdDir, entry->d_name, &info, 0) != 0) continue;
    if (info.st_dev == image.device && info.st_ino == image.inode) return true;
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

std::optional<ImageIdentity> identityOfOpenImage(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  std::optional<std::string> text =
      linkText(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
  if (!text) return std::nullopt;
  return ImageIdentity{*text, info.st_dev, info.st_ino};
}

std::optional<ImageIdentity> identityOfImagePath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The process table names an open file by its canonical path.
  std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path.c_str(), nullptr),
                                                        &std::free);
  if (!canonical) return std::nullopt;
  return ImageIdentity{canonical.get(), info.st_dev, info.st_ino};
}

std::optional<std::vector<ImageHolder>> holdersOf(const ImageIdentity& image,
                                                  const std::string& processTable) {
  int tableFd = ::open(processTable.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tableFd < 0) return std::nullopt;
  Dir table(::fdopendir(tableFd));
  if (!table) {
    ::close(tableFd);
    return std::nullopt;
  }
  const std::string self = std::to_string(::getpid());
  struct stat selfProgram {};
  bool knowsSelf = ::fstatat(tableFd, "self/exe", &selfProgram, 0) == 0;
  bool anyProcess = false;
  std::vector<ImageHolder> holders;
  while (const dirent* entry = ::readdir(table.get())) {
    if (!isNumber(entry->d_name)) continue;
    anyProcess = true;
    if (entry->d_name == self) continue;
    int processFd = ::openat(tableFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (processFd < 0) continue;  // ended meanwhile
    if (holds(processFd, image) && !(knowsSelf && runsThisProgram(processFd, selfProgram)))
      holders.push_back({static_cast<pid_t>(std::atol(entry->d_name)), programName(processFd)});
    ::close(processFd);
  }
  // A folder with no process in it is no process table (a /proc that is not mounted).
  if (!anyProcess) return std::nullopt;
  return holders;
}

std::string describeHolders(const std::vector<ImageHolder>& holders) {
  std::string text;
  for (const ImageHolder& holder : holders) {
    if (!text.empty()) text += ", ";
    text += holder.program + " (process " + std::to_string(holder.pid) + ")";
  }
  return text;
}

}  // namespace zd
