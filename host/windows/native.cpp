/*
 * Converts names between UTF-8 and UTF-16, turns system errors into errno numbers, and judges
 * names and reparse points before they are used. The functions keep no state of their own; failed
 * alone touches any, reading the thread's last error and setting errno.
 */
#include "host/windows/native.h"

#include <array>
#include <cerrno>

namespace zd::host::windows {

// The first call measures and the second fills. Passing the length means no terminator is written
// and an embedded NUL survives. Empty input returns early because the system call rejects a length
// of 0. With flags 0, malformed UTF-8 becomes U+FFFD instead of failing.
std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

// Call it straight after the call that failed, since another system call in between may replace
// the last error.
int failed() {
  errno = errnoOf(GetLastError());
  return -1;
}

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The system opens these devices in every folder, whatever the extension.
bool deviceName(std::string_view name) {
  // The first dot counts, so COM1.A.B gives COM1. With no dot, substr takes the whole name.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string stem;
  for (char c : base) stem += upper(c);
  static constexpr std::array<std::string_view, 6> words{"CON", "NUL",    "AUX",
                                                         "PRN", "CONIN$", "CONOUT$"};
  for (std::string_view word : words)
    if (stem == word) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool plainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would pass
    // for control characters below 0x20; the cast keeps such names allowed.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("\\:*?\"<>|/").find(c) != std::string_view::npos)
      return false;
  }
  return !deviceName(name);
}

// The tag means something only when the attribute marks a reparse point, so both are tested.
bool leadsElsewhere(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

}  // namespace zd::host::windows
