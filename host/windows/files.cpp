#include "host/files.h"

#include <windows.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "host/windows/native.h"

namespace zd::host {

using windows::failed;
using windows::wide;

namespace {

// Windows opens files by path, so a handle keeps the path it was opened by beside the system's
// handle: names beneath a directory are joined to it.
struct Opened {
  HANDLE handle;
  std::wstring path;
};

Opened* openedOf(const Handle& handle) {
  return reinterpret_cast<Opened*>(handle.native());
}

void release(std::intptr_t native) {
  auto* opened = reinterpret_cast<Opened*>(native);
  DWORD error = GetLastError();
  int savedErrno = errno;
  CloseHandle(opened->handle);
  delete opened;
  SetLastError(error);
  errno = savedErrno;
}

// Every handle shares reading, writing and deleting, so that the run can rename and replace
// files it holds open, as on POSIX.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openPath(const std::wstring& path, DWORD access, DWORD flags) {
  return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

Handle handleOf(HANDLE handle, std::wstring path) {
  if (handle == INVALID_HANDLE_VALUE) {
    failed();
    return {};
  }
  return Handle(reinterpret_cast<std::intptr_t>(new Opened{handle, std::move(path)}));
}

uint32_t modeOf(DWORD attributes) {
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  uint32_t mode = directory ? 0777 : 0666;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && !directory) mode &= ~0222u;
  return mode;
}

// What the open handle says; a name-surrogate reparse point opened as itself is a link.
int fill(HANDLE handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION raw{};
  if (!GetFileInformationByHandle(handle, &raw)) return failed();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
    tag.ReparseTag = 0;
  if (windows::leadsElsewhere(raw.dwFileAttributes, tag.ReparseTag))
    info.kind = FileKind::link;
  else if ((raw.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    info.kind = FileKind::directory;
  else
    info.kind = FileKind::regular;
  info.size = info.kind == FileKind::regular
                  ? (static_cast<uint64_t>(raw.nFileSizeHigh) << 32) | raw.nFileSizeLow
                  : 0;
  info.mode = modeOf(raw.dwFileAttributes);
  info.identity = {raw.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(raw.nFileIndexHigh) << 32) | raw.nFileIndexLow};
  return 0;
}

std::vector<std::string> partsOf(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The walk beneath a directory: each entry on the way is opened as itself (a reparse point not
// followed) and held until the walk is over, so that no directory on the way can be renamed
// meanwhile. A link of any kind, wherever it leads, is refused with EXDEV: what a junction or a
// symbolic link names can change under the run, and a DOS name must never leave its drive. A
// device name or a name the system would rewrite is missing. The result is the full path.
int walkBeneath(const Handle& dir, const std::string& relative, std::wstring& path) {
  std::vector<std::string> parts = partsOf(relative);
  std::vector<std::wstring> places{openedOf(dir)->path};
  std::vector<Handle> held;
  for (size_t index = 0; index < parts.size(); ++index) {
    const std::string& part = parts[index];
    bool last = index + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (places.size() == 1) {
        errno = EXDEV;
        return -1;
      }
      places.pop_back();
      continue;
    }
    if (!windows::plainEntryName(part)) {
      errno = ENOENT;
      return -1;
    }
    std::wstring next = places.back() + L"\\" + wide(part);
    Handle entry =
        handleOf(openPath(next, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT), next);
    if (!entry) {
      // A missing last entry still has its place, where it can be created or found missing.
      if (last && errno == ENOENT) {
        path = std::move(next);
        return 0;
      }
      return -1;
    }
    FileInfo info;
    if (fill(openedOf(entry)->handle, info) != 0) return -1;
    if (info.kind == FileKind::link) {
      errno = EXDEV;
      return -1;
    }
    if (!last && info.kind != FileKind::directory) {
      errno = ENOTDIR;
      return -1;
    }
    held.push_back(std::move(entry));
    places.push_back(std::move(next));
  }
  path = places.back();
  return 0;
}

std::wstring beneath(const Handle& dir, const std::string& name) {
  return openedOf(dir)->path + L"\\" + wide(name);
}

// One entry directly in dir, by a name checked as the walk checks it.
bool entryName(const std::string& name) {
  if (windows::plainEntryName(name)) return true;
  errno = ENOENT;
  return false;
}

}  // namespace

Handle::~Handle() {
  if (native_ != none) release(native_);
}

Handle::Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, none)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (native_ != none) release(native_);
    native_ = std::exchange(other.native_, none);
  }
  return *this;
}

int Handle::close() {
  if (native_ == none) return 0;
  auto* opened = reinterpret_cast<Opened*>(std::exchange(native_, none));
  bool closed = CloseHandle(opened->handle) != 0;
  delete opened;
  if (hookRefuses(Operation::close)) return -1;
  return closed ? 0 : failed();
}

void resolveByOwnWalk(bool) {}

Handle openDirectory(const std::string& path) {
  if (hookRefuses(Operation::open)) return {};
  std::wstring full = wide(path);
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetFullPathNameW(full.c_str(), MAX_PATH * 4, buffer, nullptr);
  if (length > 0 && length < MAX_PATH * 4) full.assign(buffer, length);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  Handle handle = handleOf(openPath(full, FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, 0), full);
  FileInfo info;
  if (handle && (infoOfFile(handle, info) != 0 || info.kind != FileKind::directory)) {
    errno = ENOTDIR;
    return {};
  }
  return handle;
}

Handle openBeneath(const Handle& dir, const std::string& relative, OpenFor what) {
  if (hookRefuses(Operation::open)) return {};
  std::wstring path;
  if (walkBeneath(dir, relative, path) != 0) return {};
  DWORD access =
      what == OpenFor::directory ? FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY : GENERIC_READ;
  Handle handle = handleOf(openPath(path, access, FILE_FLAG_OPEN_REPARSE_POINT), path);
  if (!handle) return {};
  FileInfo info;
  if (infoOfFile(handle, info) != 0) return {};
  // Swapped for a link between the walk and the open.
  if (info.kind == FileKind::link) {
    errno = EXDEV;
    return {};
  }
  if (what == OpenFor::directory && info.kind != FileKind::directory) {
    errno = ENOTDIR;
    return {};
  }
  return handle;
}

Handle duplicate(const Handle& handle) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  Opened* opened = openedOf(handle);
  if (!DuplicateHandle(GetCurrentProcess(), opened->handle, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    failed();
    return {};
  }
  return handleOf(copy, opened->path);
}

int infoBeneath(const Handle& dir, const std::string& relative, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  std::wstring path;
  if (walkBeneath(dir, relative, path) != 0) return -1;
  Handle handle =
      handleOf(openPath(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT), path);
  if (!handle) return -1;
  return fill(openedOf(handle)->handle, info);
}

int infoOfEntry(const Handle& dir, const std::string& name, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  if (!entryName(name)) return -1;
  std::wstring path = beneath(dir, name);
  Handle handle =
      handleOf(openPath(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT), path);
  if (!handle) return -1;
  return fill(openedOf(handle)->handle, info);
}

int infoOfFile(const Handle& file, FileInfo& info) {
  if (hookRefuses(Operation::stat)) return -1;
  return fill(openedOf(file)->handle, info);
}

int infoOfPath(const std::string& path, FileInfo& info) {
  std::wstring full = wide(path);
  if (full.empty() || path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  Handle handle = handleOf(openPath(full, FILE_READ_ATTRIBUTES, 0), full);
  if (!handle) return -1;
  return fill(openedOf(handle)->handle, info);
}

int readLink(const Handle&, const std::string&, std::string&) {
  // Links are never followed here (see walkBeneath), so there is no text to read.
  errno = EINVAL;
  return -1;
}

int64_t freeBytes(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

int makeDirectory(const Handle& dir, const std::string& name) {
  if (!entryName(name)) return -1;
  return CreateDirectoryW(beneath(dir, name).c_str(), nullptr) ? 0 : failed();
}

Handle createExclusive(const Handle& dir, const std::string& name, uint32_t mode) {
  if (hookRefuses(Operation::create)) return {};
  if (!windows::plainEntryName(name)) {
    errno = EINVAL;  // a device name is never created, nor opened
    return {};
  }
  std::wstring path = beneath(dir, name);
  DWORD attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  return handleOf(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, shareAll, nullptr,
                              CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  path);
}

std::ptrdiff_t readSome(const Handle& file, void* data, size_t size) {
  if (hookRefuses(Operation::read)) return -1;
  DWORD got = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(openedOf(file)->handle, data, want, &got, nullptr)) return failed();
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t writeSome(const Handle& file, const void* data, size_t size) {
  if (hookRefuses(Operation::write)) return -1;
  DWORD put = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!WriteFile(openedOf(file)->handle, data, want, &put, nullptr)) return failed();
  return static_cast<std::ptrdiff_t>(put);
}

int sync(const Handle& handle) {
  if (hookRefuses(Operation::fsync)) return -1;
  FileInfo info;
  if (fill(openedOf(handle)->handle, info) != 0) return -1;
  // A directory's entries are made durable by the write-through renames themselves.
  if (info.kind == FileKind::directory) return 0;
  return FlushFileBuffers(openedOf(handle)->handle) ? 0 : failed();
}

int setMode(const Handle& file, uint32_t mode) {
  if (hookRefuses(Operation::chmod)) return -1;
  // The one permission Windows keeps with a file is whether it may be written.
  FILE_BASIC_INFO basic{};
  HANDLE handle = openedOf(file)->handle;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return failed();
  if ((mode & 0222) == 0)
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  else
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ? 0 : failed();
}

int renameEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::rename)) return -1;
  if (!entryName(from) || !entryName(to)) return -1;
  return MoveFileExW(beneath(dir, from).c_str(), beneath(dir, to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : failed();
}

int renameToNewEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::rename)) return -1;
  if (!entryName(from) || !entryName(to)) return -1;
  return MoveFileExW(beneath(dir, from).c_str(), beneath(dir, to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? 0
             : failed();
}

int exchangeEntries(const Handle&, const std::string&, const std::string&) {
  // Windows has no swap of two names: the file layer keeps the old file under a second name
  // instead, as on a POSIX host without one.
  errno = EINVAL;
  return -1;
}

int linkEntry(const Handle& dir, const std::string& from, const std::string& to) {
  if (hookRefuses(Operation::link)) return -1;
  if (!entryName(from) || !entryName(to)) return -1;
  return CreateHardLinkW(beneath(dir, to).c_str(), beneath(dir, from).c_str(), nullptr) ? 0
                                                                                        : failed();
}

int removeEntry(const Handle& dir, const std::string& name) {
  if (hookRefuses(Operation::remove)) return -1;
  if (!entryName(name)) return -1;
  std::wstring path = beneath(dir, name);
  if (DeleteFileW(path.c_str())) return 0;
  // A read-only file is removed as on POSIX, where the directory's permission decides.
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(path.c_str(),
                           attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) &&
        DeleteFileW(path.c_str()))
      return 0;
    SetLastError(ERROR_ACCESS_DENIED);
  }
  return failed();
}

int scanDirectory(const Handle& dir, const std::function<bool(std::string_view name)>& visit) {
  if (hookRefuses(Operation::list)) return -1;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((openedOf(dir)->path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return failed();
  }
  int result = 0;
  do {
    std::string name = windows::narrow(found.cFileName);
    if (name != "." && name != ".." && !visit(name)) break;
  } while (FindNextFileW(search, &found) ||
           (GetLastError() != ERROR_NO_MORE_FILES ? (result = failed(), false) : false));
  FindClose(search);
  return result;
}

long processId() {
  return static_cast<long>(GetCurrentProcessId());
}

bool processExists(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace zd::host
