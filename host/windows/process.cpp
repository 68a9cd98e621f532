#include "host/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/windows/native.h"
#include "model/interruption.h"

namespace zd::host {

namespace {

// The numbers a POSIX host gives these, so that a run ends with the same status everywhere.
constexpr int hangUp = 1;
constexpr int interrupt = 2;
constexpr int terminate = 15;

HANDLE mainThread = nullptr;

HANDLE handleOf(Stream stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(stream.number));
}

// A control event comes on a thread of its own: it notes the signal and cancels the main
// thread's blocking read or write, which then returns EINTR and sees the note.
BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      noteSignal(interrupt);
      if (mainThread != nullptr) CancelSynchronousIo(mainThread);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      noteSignal(hangUp);
      if (mainThread != nullptr) CancelSynchronousIo(mainThread);
      // Returning would end the process at once, before its files are abandoned; the process
      // ends this thread when it exits (or the system does, after its grace period).
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Transfer readSome(Stream stream, std::span<char> into) {
  HANDLE handle = handleOf(stream);
  if (handle == INVALID_HANDLE_VALUE) return {0, EBADF};
  DWORD got = 0;
  DWORD want = into.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(into.size());
  if (ReadFile(handle, into.data(), want, &got, nullptr)) return {got, 0};
  DWORD error = GetLastError();
  // The writer of a pipe closed it: the end of the input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
  if (error == ERROR_OPERATION_ABORTED) return {0, EINTR};
  return {0, windows::errnoOf(error)};
}

Transfer writeSome(Stream stream, std::string_view bytes) {
  HANDLE handle = handleOf(stream);
  if (handle == INVALID_HANDLE_VALUE) return {0, EBADF};
  DWORD put = 0;
  DWORD want = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
  if (WriteFile(handle, bytes.data(), want, &put, nullptr)) return {put, 0};
  DWORD error = GetLastError();
  if (error == ERROR_OPERATION_ABORTED) return {0, EINTR};
  return {0, windows::errnoOf(error)};
}

bool writableNow(Stream stream) {
  // A pipe cannot tell how much room its reader left; a file or a console always takes bytes.
  return GetFileType(handleOf(stream)) != FILE_TYPE_PIPE;
}

bool isTerminal(Stream stream) {
  DWORD mode = 0;
  HANDLE handle = handleOf(stream);
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

std::optional<FileIdentity> identityOf(Stream stream) {
  HANDLE handle = handleOf(stream);
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void holdStandardStreams() {
  for (int fd : {0, 1, 2}) {
    if (_get_osfhandle(fd) == -1 || _get_osfhandle(fd) == -2) {
      int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    // The transcript and the keys are bytes: no CR added before LF, no stop at 0x1A.
    _setmode(fd, _O_BINARY);
  }
}

std::vector<int> handledSignals() {
  return {hangUp, interrupt, terminate};
}

void installSignalHandlers() {
  static const bool installed = [] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    return SetConsoleCtrlHandler(onControl, TRUE) != 0;
  }();
  (void)installed;
}

void ignoreBrokenPipe() {}

std::string signalName(int signal) {
  switch (signal) {
    case hangUp:
      return "SIGHUP";
    case interrupt:
      return "SIGINT";
    case terminate:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

LocalTime localTimeNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

const char* environmentValue(const char* name) {
  return std::getenv(name);
}

std::optional<ListedImage> listedImageAt(const std::string&) {
  // No process table: the image's share mode keeps other writers out instead.
  return std::nullopt;
}

std::optional<std::vector<ImageHolder>> holdersOf(const ListedImage&, const std::string&) {
  return std::nullopt;
}

}  // namespace zd::host
