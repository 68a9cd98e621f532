/*
 * Opens disk images through Win32 and transfers bytes at absolute offsets. Opening settles whether
 * the image is writable, turns away anything but a disk file, and passes the handle to an object
 * that closes it on destruction. Size, mode and identity are answered from file information
 * captured at that moment, so they do not follow later changes. The share mode given at open
 * serves as the lock, which is why lockForWriting has nothing left to do.
 */
#include "host/image_file.h"

#include <windows.h>

#include <cerrno>

#include "host/windows/native.h"

namespace zd::host {

namespace {

class WindowsImageFile final : public ImageFile {
 public:
  WindowsImageFile(HANDLE handle, bool writable, const BY_HANDLE_FILE_INFORMATION& info)
      : handle_(handle), writable_(writable), info_(info) {}
  ~WindowsImageFile() override { CloseHandle(handle_); }
  WindowsImageFile(const WindowsImageFile&) = delete;
  WindowsImageFile& operator=(const WindowsImageFile&) = delete;

  // Returns 0 only once the whole span is filled; an empty span succeeds without touching the
  // file. On an error or the end of the file, bytes from earlier passes stay in the buffer and
  // their count is not reported.
  int readAt(uint64_t offset, std::span<uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at = placed(offset + done);
      DWORD got = 0;
      if (!ReadFile(handle_, bytes.data() + done, chunk(bytes.size() - done), &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return reachedEnd;
        return windows::errnoOf(GetLastError());
      }
      if (got == 0) return reachedEnd;
      done += got;
    }
    return 0;
  }

  int writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED at = placed(offset + done);
      DWORD put = 0;
      if (!WriteFile(handle_, bytes.data() + done, chunk(bytes.size() - done), &put, &at))
        return windows::errnoOf(GetLastError());
      // A pass without progress would otherwise repeat forever.
      if (put == 0) return reachedEnd;
      done += put;
    }
    return 0;
  }

  int sync() override { return FlushFileBuffers(handle_) ? 0 : windows::errnoOf(GetLastError()); }
  uint64_t size() const override {
    return (static_cast<uint64_t>(info_.nFileSizeHigh) << 32) | info_.nFileSizeLow;
  }
  bool writable() const override { return writable_; }
  // Follows the file's read-only attribute and not writable_, so an ordinary image opened
  // read-only on request still reports 0666.
  uint32_t mode() const override {
    return (info_.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  }
  FileIdentity identity() const override {
    return {info_.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info_.nFileIndexHigh) << 32) | info_.nFileIndexLow};
  }
  // The image is opened for writing without sharing writes, which is the lock: no other
  // program, this one included, can open it for writing while the run holds it.
  bool lockForWriting(std::chrono::milliseconds) override { return true; }
  // Windows shows no table of the files each process holds; the share mode tells instead.
  std::optional<ListedImage> listed() const override { return std::nullopt; }

 private:
  // Splits the offset into the two halves Win32 takes: 5 GiB becomes OffsetHigh 1 and Offset
  // 0x40000000.
  static OVERLAPPED placed(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }
  // Win32 counts are 32 bits wide. Without the cap, exactly 4 GiB left would be cast to 0 and the
  // transfer would look as if it had reached the end.
  static DWORD chunk(size_t left) {
    return left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
  }

  HANDLE handle_;
  bool writable_;
  BY_HANDLE_FILE_INFORMATION info_;
};

class WindowsImageFiles final : public ImageFiles {
 public:
  OpenedImage open(const std::string& path, bool readOnly) override {
    // The system stops at the first NUL, so a path with one inside would open a different, shorter
    // name.
    if (path.empty() || path.find('\0') != std::string::npos) return {nullptr, ENOENT};
    std::wstring name = windows::wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {nullptr, windows::errnoOf(GetLastError())};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {nullptr, ENOENT};
    bool writable = !readOnly && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    // Writing, nobody else may write: an emulator that has the image mounted (it opens it for
    // writing) makes this open fail with a sharing violation, EBUSY.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (writable) {
      handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      // Denied write access falls back to reading, while a sharing violation is returned as an
      // error, so a busy image is not quietly opened read-only.
      if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        writable = false;
      else if (handle == INVALID_HANDLE_VALUE)
        return {nullptr, windows::errnoOf(GetLastError())};
    }
    if (!writable)
      handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, windows::errnoOf(GetLastError())};
    BY_HANDLE_FILE_INFORMATION info{};
    // The attributes above were read by name, and the name may lead to something else by now; this
    // checks the opened handle itself. No object owns the handle yet, so it is closed here.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(handle);
      return {nullptr, ENOENT};
    }
    return {std::make_unique<WindowsImageFile>(handle, writable, info), 0};
  }
};

}  // namespace

ImageFiles& hostImageFiles() {
  static WindowsImageFiles files;
  return files;
}

}  // namespace zd::host
