#include "dos/drives.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "dos/image_drive.h"
#include "host/errors.h"
#include "host/files.h"
#include "model/failure.h"
#include "model/text.h"

namespace zd {

namespace {

host::Handle driveRoot(const DriveMap& drives, char letter, StepPlace where) {
  const std::optional<std::string>& mapped = drives.drives[letter - 'A'];
  if (mapped->empty()) fail(code::notReady, where);
  host::Handle root = host::openDirectory(*mapped);
  if (!root) {
    if (errno == ENOENT || errno == ENOTDIR) fail(code::notReady, where);
    fail(host::failureCodeOf(errno), where);
  }
  return root;
}

// The host entry for one DOS part: the exact name first (one look, however large the
// directory), else the first case-insensitive match in byte order, found in one pass that keeps
// only the best name so far.
std::optional<std::string> findEntry(const host::Handle& directory, std::string_view part,
                                     StepPlace where) {
  std::string exact(part);
  host::FileInfo info;
  if (host::infoOfEntry(directory, exact, info) == 0) return exact;
  if (errno != ENOENT && errno != ENAMETOOLONG) fail(host::failureCodeOf(errno), where);
  std::optional<std::string> best;
  int scanned = host::scanDirectory(directory, [&](std::string_view name) {
    if (sameIgnoringCase(name, part) && (!best || name < *best)) best = std::string(name);
    return true;
  });
  if (scanned != 0) fail(host::failureCodeOf(errno), where);
  return best;
}

Leads leadsTo(const host::FileInfo& info) {
  if (info.kind == host::FileKind::regular) return Leads::file;
  if (info.kind == host::FileKind::directory) return Leads::directory;
  return Leads::other;
}

// The map in which the drive is its overlay folder alone.
DriveMap overlayOnly(const DriveMap& drives, char letter) {
  DriveMap overlay = drives;
  overlay.drives[letter - 'A'] = drives.overlays[letter - 'A'];
  overlay.overlays[letter - 'A'].clear();
  return overlay;
}

bool hasOverlay(const DriveMap& drives, char letter) {
  return !drives.overlays[letter - 'A'].empty();
}

// The directories of path ("DOS/UTIL/NAME", as the base has them) made in the overlay where it
// lacks them, each matched case-insensitively first as a lookup would.
void makeOverlayDirectories(const std::string& overlay, const std::string& path, StepPlace where) {
  host::Handle current = host::openDirectory(overlay);
  if (!current)
    fail(errno == ENOENT || errno == ENOTDIR ? code::notReady : host::failureCodeOf(errno), where);
  size_t start = 0;
  for (size_t end = path.find('/'); end != std::string::npos; end = path.find('/', start)) {
    std::string part = path.substr(start, end - start);
    start = end + 1;
    std::optional<std::string> entry = findEntry(current, part, where);
    if (!entry) {
      // The overlay's directories are its own, made as any new directory is (the umask rules).
      if (host::makeDirectory(current, part) != 0 && errno != EEXIST)
        fail(host::failureCodeOf(errno), where);
      entry = part;
    }
    host::Handle next = host::openBeneath(current, *entry, host::OpenFor::directory);
    if (!next) {
      if (errno == ENOENT || errno == ENOTDIR || errno == EXDEV) fail(code::pathNotFound, where);
      fail(host::failureCodeOf(errno), where);
    }
    current = std::move(next);
  }
}

}  // namespace

DosName splitDosName(const DriveMap& drives, std::string_view name, StepPlace where) {
  // A NUL would cut the host name short and reach some other file.
  if (name.find('\0') != std::string_view::npos) fail(code::badFileName, where);
  DosName split;
  split.drive = drives.currentDrive;
  if (name.size() >= 2 && name[1] == ':') {
    split.drive = upperCase(name[0]);
    name.remove_prefix(2);
  }
  if (split.drive < 'A' || split.drive > 'Z' || !drives.drives[split.drive - 'A'])
    fail(code::noSuchDrive, where);
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    split.directories.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  split.last = split.directories.back();
  split.directories.pop_back();
  return split;
}

bool isImageDrive(const DriveMap& drives, char drive) {
  const std::optional<std::string>& mapped = drives.drives[drive - 'A'];
  return mapped && !mapped->empty() && driveMediumOf(*mapped) == DriveMedium::image;
}

HostName resolveName(const DriveMap& drives, std::string_view name, StepPlace where) {
  DosName split = splitDosName(drives, name, where);
  HostName result;
  result.root = driveRoot(drives, split.drive, where);
  const std::vector<std::string_view>& parts = split.directories;
  std::string_view last = split.last;

  // The directories walked so far, each opened beneath the root. ".." is taken lexically, back
  // to the directory the walk came from, so it never leads above the root.
  struct Step {
    std::string entry;
    host::Handle directory;
  };
  std::vector<Step> found;
  auto pathOf = [&](std::string_view entry) {
    std::string path;
    for (const Step& done : found) path += done.entry + "/";
    return path.append(entry);
  };
  auto current = [&]() -> const host::Handle& {
    return found.empty() ? result.root : found.back().directory;
  };
  auto step = [&](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      if (found.empty()) fail(code::pathNotFound, where);
      found.pop_back();
      return;
    }
    std::optional<std::string> entry = findEntry(current(), part, where);
    if (!entry) fail(code::pathNotFound, where);
    host::Handle directory =
        host::openBeneath(result.root, pathOf(*entry), host::OpenFor::directory);
    if (!directory) {
      // A file in the way, a dangling link, or a link that leads out of the drive.
      if (errno == ENOENT || errno == ENOTDIR || errno == EXDEV) fail(code::pathNotFound, where);
      fail(host::failureCodeOf(errno), where);
    }
    found.push_back({std::move(*entry), std::move(directory)});
  };
  for (std::string_view part : parts) step(part);

  // A name that ends at a directory ("A:", "A:\DOS\", "A:..") is no file.
  if (last.empty() || last == "." || last == "..") {
    step(last);
    fail(code::pathAccess, where);
  }
  std::optional<std::string> entry = findEntry(current(), last, where);
  result.exists = entry.has_value();
  result.entry = entry ? *entry : upperCase(last);
  result.path = pathOf(result.entry);
  if (found.empty()) {
    result.directory = host::duplicate(result.root);
    if (!result.directory) fail(host::failureCodeOf(errno), where);
  } else {
    result.directory = std::move(found.back().directory);
  }
  if (!result.exists) return result;

  if (host::infoOfEntry(result.directory, result.entry, result.entryInfo) != 0) {
    if (errno != ENOENT) fail(host::failureCodeOf(errno), where);
    result.exists = false;  // gone since the look
    return result;
  }
  result.isLink = result.entryInfo.kind == host::FileKind::link;
  if (!result.isLink) {
    result.info = result.entryInfo;
    result.leads = leadsTo(result.info);
  } else if (host::infoBeneath(result.root, result.path, result.info) == 0) {
    result.leads = leadsTo(result.info);
  } else if (errno == ELOOP) {
    result.leads = Leads::loop;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != EXDEV) {
    fail(host::failureCodeOf(errno), where);
  }
  return result;
}

HostName resolveForReading(const DriveMap& drives, std::string_view name, StepPlace where) {
  DosName split = splitDosName(drives, name, where);
  if (!hasOverlay(drives, split.drive)) return resolveName(drives, name, where);
  try {
    HostName overlaid = resolveName(overlayOnly(drives, split.drive), name, where);
    if (overlaid.exists) return overlaid;
  } catch (const Failure& failure) {
    // A directory of the path that only the drive itself has.
    if (failure.code != code::pathNotFound) throw;
  }
  return resolveName(drives, name, where);
}

HostName resolveForWriting(const DriveMap& drives, std::string_view name, StepPlace where) {
  DosName split = splitDosName(drives, name, where);
  if (!hasOverlay(drives, split.drive)) return resolveName(drives, name, where);
  DriveMap overlay = overlayOnly(drives, split.drive);
  try {
    return resolveName(overlay, name, where);
  } catch (const Failure& failure) {
    if (failure.code != code::pathNotFound) throw;
  }
  // The file goes where the emulator will look for it: into the overlay's copy of the drive's
  // own directory, which is there only once something is written into it.
  HostName base = resolveName(drives, name, where);
  makeOverlayDirectories(drives.overlays[split.drive - 'A'], base.path, where);
  return resolveName(overlay, name, where);
}

}  // namespace zd
