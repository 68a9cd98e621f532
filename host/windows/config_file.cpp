/*
 * Looks at paths, reads small files whole and opens the record file, all through Win32 calls on
 * wide names. Questions about a path go through openToLook, which asks for attributes only, and
 * kindOfPath builds on it to sort paths before the other functions open them for data.
 * openRecordFile checks the name before opening and the handle afterwards, then passes the handle
 * to a WindowsRecordFile that closes it. Win32 errors become errno values, read before any further
 * call can replace them.
 */
#include "host/config_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "host/windows/native.h"

namespace zd::host {

namespace {

// Opens a path for its attributes and not its data, sharing everything so that it hinders no other
// user of the file. Backup semantics are what let CreateFileW open a directory. The caller closes
// the handle.
HANDLE openToLook(const std::string& path, DWORD flags) {
  // c_str() would end at an embedded NUL and name a different, shorter path.
  if (path.empty() || path.find('\0') != std::string::npos) return INVALID_HANDLE_VALUE;
  return CreateFileW(windows::wide(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The index is unique only within a volume, so the serial number goes with it. The high half is
// widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
// give 4294967298.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Owns the handle it is given, and can't be copied because two owners would close it twice.
class WindowsRecordFile final : public RecordFile {
 public:
  WindowsRecordFile(HANDLE handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  ~WindowsRecordFile() override { CloseHandle(handle_); }
  WindowsRecordFile(const WindowsRecordFile&) = delete;
  WindowsRecordFile& operator=(const WindowsRecordFile&) = delete;

  FileIdentity identity() const override { return identity_; }
  // SetEndOfFile cuts at the current position, so the pointer goes to the start first. It stays
  // there, and the next writeAll begins at byte 0.
  int empty() override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
      return windows::errnoOf(GetLastError());
    return 0;
  }
  int writeAll(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr))
        return windows::errnoOf(GetLastError());
      // A write that succeeds without taking a byte would repeat forever, so it is reported as a
      // full disk.
      if (put == 0) return ENOSPC;
      bytes.remove_prefix(put);
    }
    return 0;
  }

 private:
  HANDLE handle_;
  FileIdentity identity_;
};

}  // namespace

PathKind kindOfPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return PathKind::missing;
  DWORD attributes = GetFileAttributesW(windows::wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::directory;
  // Attributes don't tell a disk file from a device, but the type of an open handle does. If the
  // open fails for whatever reason, the path counts as missing.
  HANDLE handle = openToLook(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::missing;
  bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk ? PathKind::regularFile : PathKind::other;
}

ReadText readSmallFile(const std::string& path, size_t limit) {
  ReadText text;
  // A missing path is not answered here: it goes on to CreateFileW, whose error says why it can't
  // be read.
  PathKind kind = kindOfPath(path);
  if (kind == PathKind::directory) return {ReadText::Outcome::directory, 0, {}};
  if (kind == PathKind::other) return {ReadText::Outcome::notRegular, 0, {}};
  HANDLE handle = CreateFileW(windows::wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {ReadText::Outcome::failed,
            path.find('\0') != std::string::npos ? ENOENT : windows::errnoOf(GetLastError()),
            {}};
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      text = {ReadText::Outcome::failed, windows::errnoOf(GetLastError()), {}};
      break;
    }
    if (got == 0) break;
    text.bytes.append(buffer, got);
    // Checked after each block, so a file of exactly limit bytes passes and one byte more is too
    // large. At most one buffer beyond the limit is ever held, and the new value of text drops it.
    if (text.bytes.size() > limit) {
      text = {ReadText::Outcome::tooLarge, 0, {}};
      break;
    }
  }
  CloseHandle(handle);
  return text;
}

// Follows links, so two paths that lead to the same file give the same identity.
std::optional<FileIdentity> identityOfPath(const std::string& path) {
  HANDLE handle = openToLook(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return identityOf(info);
}

// Opens the file for writing or creates it, and leaves existing contents alone until empty() is
// called. On refusal the file is null and the text gives the reason.
OpenedRecord openRecordFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {nullptr, "No such file"};
  std::wstring name = windows::wide(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // Opened as itself, since following the link would show the target's tag instead. Not every
      // reparse point is a link, so leadsElsewhere decides by the tag.
      HANDLE look = openToLook(path, FILE_FLAG_OPEN_REPARSE_POINT);
      FILE_ATTRIBUTE_TAG_INFO tag{};
      bool link = look != INVALID_HANDLE_VALUE &&
                  GetFileInformationByHandleEx(look, FileAttributeTagInfo, &tag, sizeof tag) &&
                  windows::leadsElsewhere(attributes, tag.ReparseTag);
      if (look != INVALID_HANDLE_VALUE) CloseHandle(look);
      if (link) return {nullptr, "a symbolic link"};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || kindOfPath(path) != PathKind::regularFile)
      return {nullptr, "not a regular file"};
  }
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    int error = windows::errnoOf(GetLastError());
    return {nullptr, std::strerror(error)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Asked again of the open handle, because the name may stand for something else since the checks
  // above. The identity also comes from this handle, so it belongs to the file that will be
  // written.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    CloseHandle(handle);
    return {nullptr, "not a regular file"};
  }
  return {std::make_unique<WindowsRecordFile>(handle, identityOf(info)), {}};
}

}  // namespace zd::host
