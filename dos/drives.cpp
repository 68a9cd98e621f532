#include "dos/drives.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "dos/host_files.h"
#include "model/failure.h"
#include "model/text.h"

namespace zd {

namespace {

std::string driveRoot(const DriveMap& drives, char letter, StepPlace where) {
  letter = upperCase(letter);
  if (letter < 'A' || letter > 'Z') fail(code::noSuchDrive, where);
  const std::optional<std::string>& mapped = drives.drives[letter - 'A'];
  if (!mapped) fail(code::noSuchDrive, where);
  if (mapped->empty()) fail(code::notReady, where);
  struct stat info {};
  if (host::statPath(*mapped, info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(code::notReady, where);
    fail(failureCodeOf(errno), where);
  }
  if (!S_ISDIR(info.st_mode)) fail(code::notReady, where);
  return *mapped;
}

// The host entry for one DOS part: an exact match first, else the first case-insensitive match
// in byte order (the list comes sorted).
std::optional<std::string> findEntry(const std::string& directory, std::string_view part,
                                     StepPlace where) {
  std::vector<std::string> names;
  if (host::listDirectory(directory, names) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(code::pathNotFound, where);
    fail(failureCodeOf(errno), where);
  }
  for (const std::string& name : names)
    if (name == part) return name;
  for (const std::string& name : names)
    if (sameIgnoringCase(name, part)) return name;
  return std::nullopt;
}

}  // namespace

int failureCodeOf(int error) {
  switch (error) {
    case ENOENT:
      return code::fileNotFound;
    case ENOTDIR:
      return code::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return code::permissionDenied;
    case ENOSPC:
    case EDQUOT:
      return code::diskFull;
    case EMFILE:
    case ENFILE:
      return code::tooManyFiles;
    case ELOOP:
    case EISDIR:
      return code::pathAccess;
    default:
      return code::deviceIo;
  }
}

HostName resolveName(const DriveMap& drives, std::string_view name, StepPlace where) {
  // A NUL would cut the host name short and reach some other file.
  if (name.find('\0') != std::string_view::npos) fail(code::badFileName, where);
  char letter = drives.currentDrive;
  if (name.size() >= 2 && name[1] == ':') {
    letter = name[0];
    name.remove_prefix(2);
  }
  const std::string root = driveRoot(drives, letter, where);

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  std::string_view last = parts.back();
  parts.pop_back();

  // ".." is taken lexically, so a link inside the drive can never lead above its root.
  std::vector<std::string> found;
  auto directoryOf = [&] {
    std::string path = root;
    for (const std::string& part : found) path += "/" + part;
    return path;
  };
  auto step = [&](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      if (found.empty()) fail(code::pathNotFound, where);
      found.pop_back();
      return;
    }
    std::optional<std::string> entry = findEntry(directoryOf(), part, where);
    if (!entry) fail(code::pathNotFound, where);
    struct stat info {};
    std::string path = directoryOf() + "/" + *entry;
    if (host::statPath(path, info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) fail(code::pathNotFound, where);
      fail(failureCodeOf(errno), where);
    }
    if (!S_ISDIR(info.st_mode)) fail(code::pathNotFound, where);
    found.push_back(std::move(*entry));
  };
  for (std::string_view part : parts) step(part);

  // A name that ends at a directory ("A:", "A:\DOS\", "A:..") is no file.
  if (last.empty() || last == "." || last == "..") {
    step(last);
    fail(code::pathAccess, where);
  }
  HostName result;
  result.directory = directoryOf();
  std::optional<std::string> entry = findEntry(result.directory, last, where);
  result.exists = entry.has_value();
  result.entry = entry ? *entry : upperCase(last);
  return result;
}

}  // namespace zd
