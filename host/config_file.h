#pragma once
// Looks at host paths and reads small text files named in settings, never opening anything
// that could block the start (a FIFO, a device). Errors are host errno numbers.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_identity.h"

namespace zd::host {

enum class PathKind { missing, directory, regularFile, other };

// What path names, following links; never opens it. A path with a NUL in it is missing.
PathKind kindOfPath(const std::string& path);

struct ReadText {
  enum class Outcome { read, failed, directory, notRegular, tooLarge } outcome = Outcome::read;
  int error = 0;  // for failed
  std::string bytes;
};

// The whole of the regular file at path, when it holds at most limit bytes.
ReadText readSmallFile(const std::string& path, size_t limit);

// Which file path names, following links; nullopt when it names none.
std::optional<FileIdentity> identityOfPath(const std::string& path);

// A file the run writes as it goes, such as the key record. Each write goes straight to the
// file.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual FileIdentity identity() const = 0;
  // Empties the file: 0 or the errno.
  virtual int empty() = 0;
  // Writes all of bytes: 0 or the errno (ENOSPC for a write that moved nothing).
  virtual int writeAll(std::string_view bytes) = 0;
};

struct OpenedRecord {
  std::unique_ptr<RecordFile> file;
  std::string problem;  // why not: "a symbolic link", "not a regular file" or the host's text
};

// Opens the regular file at path for writing, created when missing, without emptying it. A
// final symbolic link is refused, not followed, and the file is looked at before it is opened
// and opened without blocking, so that a FIFO or device is never waited on.
OpenedRecord openRecordFile(const std::string& path);

}  // namespace zd::host
