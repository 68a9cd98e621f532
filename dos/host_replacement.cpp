#include "dos/host_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "dos/host_files.h"
#include "model/interruption.h"

namespace zd {

namespace {

[[noreturn]] void failHost(int error, StepPlace where) {
  fail(failureCodeOf(error), where);
}

// The process that made a temporary file of entry's (".KV.DEF.1234-5.tmp"), or 0 when the name
// is no such temporary.
pid_t temporaryOwner(std::string_view name, std::string_view entry) {
  if (name.size() < entry.size() + 7 || name[0] != '.' || name.substr(1, entry.size()) != entry ||
      name[entry.size() + 1] != '.' || !name.ends_with(".tmp"))
    return 0;
  std::string_view middle = name.substr(entry.size() + 2, name.size() - entry.size() - 6);
  size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size())
    return 0;
  pid_t pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    if (middle[i] < '0' || middle[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (middle[i] - '0');
  }
  return pid;
}

bool processExists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A run killed outright (SIGKILL, a power failure) leaves its temporary behind; the next run
// that writes the same target takes it away. A temporary of a run still going is left alone.
void removeLeftovers(int directory, const std::string& entry) {
  std::vector<std::string> stale;
  const pid_t self = ::getpid();
  host::scanDirectory(directory, [&](std::string_view name) {
    pid_t owner = temporaryOwner(name, entry);
    if (owner > 0 && owner != self && !processExists(owner)) stale.emplace_back(name);
    return true;
  });
  for (const std::string& name : stale) host::removeEntry(directory, name);
}

// The regular file that a link inside the drive leads to: the directory that holds it and its
// name there, found by following the link texts within the drive; nothing when that cannot be
// told for certain (the file found must be the very one the link leads to).
std::optional<std::pair<host::Descriptor, std::string>> linkTarget(const HostName& target) {
  std::vector<std::string> parts;
  auto add = [&](std::string_view path) {
    while (!path.empty()) {
      size_t slash = path.find('/');
      std::string_view part = path.substr(0, slash);
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
      // ".." stays in the path: taken where the directories really are (a link to a directory
      // on the way leads elsewhere than its name), and never above the root.
      if (!part.empty() && part != ".") parts.emplace_back(part);
    }
  };
  add(target.path);
  for (int hops = 0; hops < 40 && !parts.empty(); ++hops) {
    std::string directoryPath;
    for (size_t i = 0; i + 1 < parts.size(); ++i) directoryPath += parts[i] + "/";
    host::Descriptor directory(
        host::openBeneath(target.root.get(), directoryPath, O_RDONLY | O_DIRECTORY));
    if (!directory) return std::nullopt;
    struct stat info {};
    if (host::statEntry(directory.get(), parts.back(), info) != 0) return std::nullopt;
    if (!S_ISLNK(info.st_mode)) {
      if (!S_ISREG(info.st_mode) || info.st_dev != target.info.st_dev ||
          info.st_ino != target.info.st_ino)
        return std::nullopt;
      return std::make_pair(std::move(directory), parts.back());
    }
    char text[4096];
    ssize_t length = ::readlinkat(directory.get(), parts.back().c_str(), text, sizeof text);
    if (length <= 0 || static_cast<size_t>(length) == sizeof text || text[0] == '/')
      return std::nullopt;
    parts.pop_back();
    add(std::string_view(text, static_cast<size_t>(length)));
  }
  return std::nullopt;
}

class HostReplacement final : public Replacement {
 public:
  HostReplacement(host::Descriptor directory, std::string temporary, std::string target,
                  std::string name, int fd)
      : directory_(std::move(directory)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        name_(std::move(name)),
        fd_(fd) {}

  ~HostReplacement() override {
    int error = errno;
    if (fd_ >= 0) host::closeFile(fd_);
    if (state_ == State::writing || state_ == State::complete)
      host::removeEntry(directory_.get(), temporary_);
    if (state_ == State::committed) settle();
    errno = error;
  }

  void write(std::string_view bytes, StepPlace where) override {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
      // Also after every partial write: a signal must not wait for the rest.
      throwIfSignalled();
      ssize_t written = host::writeSome(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        failHost(errno, where);
      }
      if (written == 0) fail(code::diskFull, where);
      data += written;
      size -= static_cast<size_t>(written);
    }
    throwIfSignalled();
  }

  void complete(StepPlace where) override {
    throwIfSignalled();
    if (host::syncFile(fd_) != 0) failHost(errno, where);
    throwIfSignalled();
    int fd = fd_;
    fd_ = -1;
    if (host::closeFile(fd) != 0) failHost(errno, where);
    state_ = State::complete;
  }

  void commit() override {
    // A swap leaves the old file under the temporary's name, from where revert can bring it
    // back; a target of no file yet takes the name only if it is still free.
    if (host::exchangeEntries(directory_.get(), temporary_, target_) == 0) {
      exchanged_ = true;
    } else if (errno == ENOENT) {
      if (host::renameToNewEntry(directory_.get(), temporary_, target_) != 0)
        throw PlacingFailed{name_, errno};
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      // A file system that cannot swap two entries: renamed over the old file, which is gone.
      if (host::renameEntry(directory_.get(), temporary_, target_) != 0)
        throw PlacingFailed{name_, errno};
      overwroteOld_ = true;
    } else {
      throw PlacingFailed{name_, errno};
    }
    state_ = State::committed;
    // Without this a power failure could bring the old file back, or lose the new one.
    if (host::syncFile(directory_.get()) != 0) {
      int error = errno;
      bool back = revert();
      throw PlacingFailed{name_, error, back};
    }
  }

  bool revert() noexcept override {
    if (state_ != State::committed) return true;
    state_ = State::settled;
    bool back = false;
    if (exchanged_) {
      back = host::exchangeEntries(directory_.get(), temporary_, target_) == 0;
      // Left as it is when the swap failed: the old file is the one under the temporary's name.
      if (back) host::removeEntry(directory_.get(), temporary_);
    } else if (!overwroteOld_) {
      back = host::removeEntry(directory_.get(), target_) == 0;
    }
    host::syncFile(directory_.get());
    return back;
  }

  void settle() noexcept override {
    if (state_ != State::committed) return;
    state_ = State::settled;
    // Should this fail, the old file stays as a leftover that the next run takes away.
    if (exchanged_) host::removeEntry(directory_.get(), temporary_);
  }

  const std::string& name() const override { return name_; }

 private:
  enum class State { writing, complete, committed, settled };

  host::Descriptor directory_;
  std::string temporary_;
  std::string target_;
  std::string name_;
  int fd_ = -1;  // the temporary, open while it is written
  State state_ = State::writing;
  bool exchanged_ = false;     // committed by a swap: the old file is under temporary_
  bool overwroteOld_ = false;  // committed by a rename over the old file: no way back
};

}  // namespace

std::unique_ptr<Replacement> replaceHostEntry(HostName target, std::string dosName,
                                              const ReplacementRules& rules, StepPlace where) {
  mode_t mode = 0666;  // less the umask, applied by the host at creation
  bool keepMode = false;
  if (target.exists) {
    switch (target.leads) {
      case Leads::directory:
        fail(code::pathAccess, where);
      case Leads::loop:
        fail(failureCodeOf(ELOOP), where);
      case Leads::file:
        // Permission bits alone decide, so the program refuses it even when run by root.
        if ((target.info.st_mode & 0222) == 0) fail(code::permissionDenied, where);
        for (const FileIdentity& identity : rules.untouchable)
          if (identity == FileIdentity(target.info.st_dev, target.info.st_ino))
            fail(code::permissionDenied, where);
        // A link that stays inside the drive stays a link: the file it leads to is replaced,
        // keeping its own bits as any replaced file does. Where that file cannot be told for
        // certain, the link itself is replaced, and its target lends no bits: a link to a
        // set-user-ID program must not make one.
        if (target.isLink) {
          if (auto found = linkTarget(target)) {
            target.directory = std::move(found->first);
            target.entry = std::move(found->second);
            target.isLink = false;
          }
        }
        if (!target.isLink) {
          mode = target.info.st_mode & 0777;
          keepMode = true;
        }
        break;
      case Leads::nothing:
      case Leads::other:
        break;  // replaced as a missing entry would be
    }
  }
  if (rules.sourceMode) mode &= ~(0444 & ~*rules.sourceMode);

  const int directory = target.directory.get();
  removeLeftovers(directory, target.entry);
  static unsigned serial = 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    temporary = "." + target.entry + "." + std::to_string(::getpid()) + "-" +
                std::to_string(++serial) + ".tmp";
    fd = host::createExclusive(directory, temporary, keepMode ? 0600 : mode);
    if (fd >= 0) break;
    if (errno != EEXIST || attempt == 100) failHost(errno, where);
  }
  auto replacement = std::make_unique<HostReplacement>(std::move(target.directory), temporary,
                                                       target.entry, std::move(dosName), fd);
  // The exact bits, which the umask at creation would have changed.
  if (keepMode && host::setMode(fd, mode) != 0) failHost(errno, where);
  return replacement;
}

}  // namespace zd
