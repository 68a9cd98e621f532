#include "dos/host_replacement.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "host/errors.h"
#include "host/files.h"
#include "model/interruption.h"

namespace zd {

namespace {

[[noreturn]] void failHost(int error, StepPlace where) {
  fail(host::failureCodeOf(error), where);
}

// The process that made a temporary file of entry's (".KV.DEF.1234-5.tmp"), or 0 when the name
// is no such temporary.
long temporaryOwner(std::string_view name, std::string_view entry) {
  if (name.size() < entry.size() + 7 || name[0] != '.' || name.substr(1, entry.size()) != entry ||
      name[entry.size() + 1] != '.' || !name.ends_with(".tmp"))
    return 0;
  std::string_view middle = name.substr(entry.size() + 2, name.size() - entry.size() - 6);
  size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size())
    return 0;
  long pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    if (middle[i] < '0' || middle[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (middle[i] - '0');
  }
  return pid;
}

// A run killed outright (SIGKILL, a power failure) leaves its temporary behind; the next run
// that writes the same target takes it away. A temporary of a run still going is left alone.
void removeLeftovers(const host::Handle& directory, const std::string& entry) {
  std::vector<std::string> stale;
  const long self = host::processId();
  host::scanDirectory(directory, [&](std::string_view name) {
    long owner = temporaryOwner(name, entry);
    if (owner > 0 && owner != self && !host::processExists(owner)) stale.emplace_back(name);
    return true;
  });
  for (const std::string& name : stale) host::removeEntry(directory, name);
}

// The regular file that a link inside the drive leads to: the directory that holds it and its
// name there, found by following the link texts within the drive; nothing when that cannot be
// told for certain (the file found must be the very one the link leads to).
std::optional<std::pair<host::Handle, std::string>> linkTarget(const HostName& target) {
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
    host::Handle directory =
        host::openBeneath(target.root, directoryPath, host::OpenFor::directory);
    if (!directory) return std::nullopt;
    host::FileInfo info;
    if (host::infoOfEntry(directory, parts.back(), info) != 0) return std::nullopt;
    if (info.kind != host::FileKind::link) {
      if (info.kind != host::FileKind::regular || info.identity != target.info.identity)
        return std::nullopt;
      return std::make_pair(std::move(directory), parts.back());
    }
    std::string text;
    if (host::readLink(directory, parts.back(), text) != 0 || text.empty() || text[0] == '/')
      return std::nullopt;
    parts.pop_back();
    add(text);
  }
  return std::nullopt;
}

// A name of its own beside entry for a file of this run: ".KV.DEF.<pid>-<n>.tmp", the form that
// removeLeftovers knows.
std::string temporaryName(const std::string& entry) {
  static unsigned serial = 0;
  return "." + entry + "." + std::to_string(host::processId()) + "-" + std::to_string(++serial) +
         ".tmp";
}

class HostReplacement final : public Replacement {
 public:
  HostReplacement(host::Handle directory, std::string temporary, std::string target,
                  std::string name, host::Handle file)
      : directory_(std::move(directory)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        name_(std::move(name)),
        file_(std::move(file)) {}

  ~HostReplacement() override {
    int error = errno;
    if (file_) file_.close();
    if (state_ == State::writing || state_ == State::complete)
      host::removeEntry(directory_, temporary_);
    if (state_ == State::committed) settle();
    errno = error;
  }

  void write(std::string_view bytes, StepPlace where) override {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
      // Also after every partial write: a signal must not wait for the rest.
      throwIfSignalled();
      std::ptrdiff_t written = host::writeSome(file_, data, size);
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
    if (host::sync(file_) != 0) failHost(errno, where);
    throwIfSignalled();
    if (file_.close() != 0) failHost(errno, where);
    state_ = State::complete;
  }

  void commit() override {
    // A swap leaves the old file under the temporary's name, from where revert can bring it
    // back; a target of no file yet takes the name only if it is still free.
    if (host::exchangeEntries(directory_, temporary_, target_) == 0) {
      exchanged_ = true;
    } else if (errno == ENOENT) {
      if (host::renameToNewEntry(directory_, temporary_, target_) != 0)
        throw PlacingFailed{name_, errno};
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      renameOverOld();
    } else {
      throw PlacingFailed{name_, errno};
    }
    state_ = State::committed;
    // Without this a power failure could bring the old file back, or lose the new one.
    if (host::sync(directory_) != 0) {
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
      back = host::exchangeEntries(directory_, temporary_, target_) == 0;
      // Left as it is when the swap failed: the old file is the one under the temporary's name.
      if (back) host::removeEntry(directory_, temporary_);
    } else if (!aside_.empty()) {
      // One rename puts the old file back over the new one; should it fail, the old file stays
      // under its second name.
      back = host::renameEntry(directory_, aside_, target_) == 0;
    } else if (!overwroteOld_) {
      back = host::removeEntry(directory_, target_) == 0;
    }
    host::sync(directory_);
    return back;
  }

  void settle() noexcept override {
    if (state_ != State::committed) return;
    state_ = State::settled;
    // Should this fail, the old file stays as a leftover that the next run takes away.
    if (exchanged_) host::removeEntry(directory_, temporary_);
    if (!aside_.empty()) host::removeEntry(directory_, aside_);
  }

  const std::string& name() const override { return name_; }

 private:
  enum class State { writing, complete, committed, settled };

  // A host that cannot swap two entries: the old file keeps a second name (a hard link) while
  // the new one is renamed over it, so that revert can bring it back until settle. The target
  // has a file under its name at every moment. Only where the file system has no hard links is
  // the old file renamed over with no way back.
  void renameOverOld() {
    std::string aside;
    int linked = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
      aside = temporaryName(target_);
      linked = host::linkEntry(directory_, target_, aside);
      if (linked == 0 || errno != EEXIST) break;
    }
    if (linked != 0) {
      if (errno == ENOENT) {
        // Gone since the swap was tried: the name is taken only if it is still free.
        if (host::renameToNewEntry(directory_, temporary_, target_) != 0)
          throw PlacingFailed{name_, errno};
        return;
      }
      if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
        throw PlacingFailed{name_, errno};
    } else {
      aside_ = std::move(aside);
    }
    if (host::renameEntry(directory_, temporary_, target_) != 0) {
      int error = errno;
      if (!aside_.empty() && host::removeEntry(directory_, aside_) == 0) aside_.clear();
      throw PlacingFailed{name_, error};
    }
    overwroteOld_ = aside_.empty();
  }

  host::Handle directory_;
  std::string temporary_;
  std::string target_;
  std::string name_;
  host::Handle file_;  // the temporary, open while it is written
  State state_ = State::writing;
  bool exchanged_ = false;     // committed by a swap: the old file is under temporary_
  std::string aside_;          // committed by a rename: the old file's second name
  bool overwroteOld_ = false;  // renamed over the old file with no second name: no way back
};

}  // namespace

std::unique_ptr<Replacement> replaceHostEntry(HostName target, std::string dosName,
                                              const ReplacementRules& rules, StepPlace where) {
  uint32_t mode = 0666;  // less the umask, applied by the host at creation
  bool keepMode = false;
  if (target.exists) {
    switch (target.leads) {
      case Leads::directory:
        fail(code::pathAccess, where);
      case Leads::loop:
        fail(host::failureCodeOf(ELOOP), where);
      case Leads::file:
        // Permission bits alone decide, so the program refuses it even when run by root.
        if ((target.info.mode & 0222) == 0) fail(code::permissionDenied, where);
        for (const host::FileIdentity& identity : rules.untouchable)
          if (identity == target.info.identity) fail(code::permissionDenied, where);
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
          mode = target.info.mode & 0777;
          keepMode = true;
        }
        break;
      case Leads::nothing:
      case Leads::other:
        break;  // replaced as a missing entry would be
    }
  }
  if (rules.sourceMode) mode &= ~(0444 & ~*rules.sourceMode);

  removeLeftovers(target.directory, target.entry);
  std::string temporary;
  host::Handle file;
  for (int attempt = 0;; ++attempt) {
    temporary = temporaryName(target.entry);
    file = host::createExclusive(target.directory, temporary, keepMode ? 0600 : mode);
    if (file) break;
    if (errno != EEXIST || attempt == 100) failHost(errno, where);
  }
  // The exact bits, which the umask at creation would have changed.
  const bool modeFailed = keepMode && host::setMode(file, mode) != 0;
  const int error = errno;
  auto replacement = std::make_unique<HostReplacement>(
      std::move(target.directory), temporary, target.entry, std::move(dosName), std::move(file));
  if (modeFailed) failHost(error, where);
  return replacement;
}

}  // namespace zd
