/*
 * Turns a Failure into the report line for the screen, and a bare failure code into words for the
 * user. The two paths use separate tables: knownCodes decides only whether the report prints the
 * number, while failureMeanings holds meaning, cause and remedy. A code can therefore be printable
 * in the report and still have no row in the second table, as 5 does. The report leaves out the
 * failure's detail text.
 */
#include "model/failure.h"

#include <array>
#include <cstdio>
#include <string>

namespace zd {

namespace {

// The size must match the list. A larger one would fill the rest with zeros and make code 0 count
// as known. A failure code added elsewhere also needs an entry here, or its report reads
// "Unprintable error".
constexpr std::array<int, 43> knownCodes = {
    2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27, 39, 40, 50, 51, 52,
    53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

bool known(int failureCode) {
  for (int c : knownCodes)
    if (c == failureCode) return true;
  return false;
}

// The listing's lines fall into thousands by part of the dialogue; each part is a segment of its
// own, and the offset within it is the line.
uint16_t segmentOf(unsigned line) {
  // The whole-number division has to come first, as it drops the last three digits: 3430 / 1000 is
  // 3, which gives 1A00 + 0300 = 1D00 in hexadecimal. The highest line a StepPlace can hold,
  // 65535, gives 5B00, so the cast loses nothing.
  return static_cast<uint16_t>(0x1A00 + line / 1000 * 0x0100);
}

}  // namespace

std::string failureReport(const Failure& failure) {
  char message[32];
  // Known codes are padded to two digits, so 5 prints as 05.
  if (known(failure.code))
    std::snprintf(message, sizeof message, "Error %02d occurred", failure.code);
  else
    std::snprintf(message, sizeof message, "Unprintable error");
  char place[96];
  unsigned line = failure.where.line();
  std::snprintf(place, sizeof place, " in line %u of module ZIDODUVA at address %04X:%04X", line,
                static_cast<unsigned>(segmentOf(line)), line);
  return std::string(message) + place;
}

const std::vector<FailureMeaning>& failureMeanings() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. Rows stand in ascending order of code, and a new one belongs at its place in that
  // order.
  static const std::vector<FailureMeaning> table{
      {code::fieldOverflow, "file too long to copy",
       "a printer-support file on the support disk is longer than 10000 bytes",
       "use the support disk that came with this version, or copy the file by hand"},
      {code::fileNotFound, "file not found",
       "a file the dialogue reads is not on the drive, or the name leads to a pipe or device",
       "check the drive mapping and that the disk holds the file"},
      {code::deviceIo, "device input/output error",
       "the host reported an I/O error while reading or writing",
       "check the disk or image (fsck.fat -n IMAGE) and the host's system log"},
      {code::diskFull, "disk full",
       "the drive has no room for the new file; a rewrite in an image needs room for a second "
       "copy of the file beside the old one",
       "free space on the drive (or use a larger image), then run again"},
      {code::tooManyFiles, "too many files",
       "the root directory of an image is full, or the host's limit of open files was reached",
       "delete a file from the root directory, or raise the open-file limit (ulimit -n)"},
      {code::noSuchDrive, "no such drive",
       "the drive letter is mapped neither by --drive, by ZIDODUVA_DRIVE_L nor by the DOSBox "
       "configuration",
       "map the drive: --drive L=PATH"},
      {code::permissionDenied, "permission denied",
       "the file or drive is read-only, the host refused the write, or the image is in use by "
       "another program or another run of this one",
       "make the file or folder writable, or quit the program that holds the image, then run "
       "again"},
      {code::notReady, "drive not ready",
       "the drive's host path does not exist (a typing error, a disk not mounted) or its "
       "variable is empty",
       "correct the path given with --drive or ZIDODUVA_DRIVE_L"},
      {code::mediaError, "disk media error",
       "the image holds no sound FAT file system: a damaged parameter block, a cross-linked or "
       "broken cluster chain, or a partition that is not there",
       "check the image with fsck.fat -n, or name the right partition (IMAGE@N)"},
      {code::pathAccess, "path/file access error",
       "a name that must be a file is a directory, or links lead round in a circle",
       "rename or remove the directory or link of that name"},
      {code::pathNotFound, "path not found",
       "a directory of the path is missing, or the path leads above the drive's root",
       "create the directory, or check the path typed"},
  };
  return table;
}

std::string failureMeaning(int failureCode) {
  // The first match wins, so a second row for the same code would never be reached.
  for (const FailureMeaning& entry : failureMeanings())
    if (entry.code == failureCode) return entry.meaning;
  // No padding here, unlike the report: code 5 gives "error 5".
  return "error " + std::to_string(failureCode);
}

}  // namespace zd
