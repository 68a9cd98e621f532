#pragma once
// The one way the disk-image layer reports a failure: a FatError carrying the program's DOS
// failure code. Nothing else is thrown for a problem of the image or of the host file behind it.

namespace zd::fat {

struct FatError {
  int code;
};

namespace code {
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIo = 57;
inline constexpr int diskFull = 61;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int permissionDenied = 70;
inline constexpr int mediaError = 72;
inline constexpr int pathAccess = 75;
inline constexpr int pathNotFound = 76;
}  // namespace code

[[noreturn]] inline void fail(int failureCode) {
  throw FatError{failureCode};
}

}  // namespace zd::fat
